// Tests of the format driver: order of the findings and the header switch in the profile.
#include <gtest/gtest.h>

#include <string>

#include "model/status/format/head.h"
#include "model/status/status.h"

namespace quillet {
namespace {

constexpr std::string_view kTagTitle = "Выровнять значение тега Name";
constexpr std::string_view kAllTitle = "Выровнять все теги";
constexpr std::string_view kTabsTitle =
    "Привести документ к стандарту (4 пробела, LF, без хвостов)";
constexpr std::string_view kHeadTitle = "Обновить лицензионный заголовок";

/// A status as the parse leaves it for "Name: foo" with bad indentation below: one parse
/// diagnostic and the recorded tag.
Status parsed(std::vector<std::string> plugins, std::string text = "Name: foo\n\tmake\n") {
  Status status = Status::make_default();
  status.profile.plugins = std::move(plugins);
  status.dynamic.file = File{.uri = "file:///a.spec", .text = std::move(text)};
  status.dynamic.spec.name = "foo";
  status.dynamic.spec.tags.push_back(
      Tag{.name = "Name", .value = "foo", .range = {.start = {0, 6}, .end = {0, 9}}});
  status.dynamic.diagnostics.push_back(
      Diagnostic{.range = {}, .severity = Severity::Warning, .message = "parse", .source = {}});
  return status;
}

std::vector<std::string> titles(const Status &status) {
  std::vector<std::string> result;
  for (const CodeAction &action : status.dynamic.actions) {
    result.push_back(action.title);
  }
  return result;
}

TEST(Format, TagsBeforeTabsAfterParse) {
  Status status = parsed({});
  status.format();
  const std::vector<Diagnostic> &diagnostics = status.dynamic.diagnostics;
  ASSERT_EQ(diagnostics.size(), 3U);
  EXPECT_EQ(diagnostics[0].message, "parse");
  EXPECT_EQ(diagnostics[1].message, "Значение тега начинается в колонке 6, должно быть 20.");
  EXPECT_EQ(diagnostics[2].range, Range{});
  EXPECT_EQ(diagnostics[2].message.rfind("Файл содержит", 0), 0U);
  EXPECT_EQ(titles(status), (std::vector<std::string>{std::string(kTagTitle),
                                                      std::string(kAllTitle),
                                                      std::string(kTabsTitle)}));
  for (const CodeAction &action : status.dynamic.actions) {
    EXPECT_EQ(action.uri, "file:///a.spec");
  }
}

TEST(Format, HeaderOnlyWithPluginAndLast) {
  struct Case {
    std::vector<std::string> plugins;
    bool header;
  };
  const Case cases[] = {
      {{}, false},
      {{"velmora-header"}, true},
      {{"other", "velmora-header"}, true},
      {{"velmora-header "}, false},
      {{"Velmora-header"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.plugins.empty() ? "" : c.plugins.back());
    Status status = parsed(c.plugins);
    status.format();
    ASSERT_EQ(status.dynamic.diagnostics.size(), c.header ? 4U : 3U);
    ASSERT_EQ(status.dynamic.actions.size(), c.header ? 4U : 3U);
    if (c.header) {
      EXPECT_EQ(status.dynamic.diagnostics.back().message,
                "Отсутствует или некорректный лицензионный заголовок.");
      EXPECT_EQ(status.dynamic.actions.back().title, kHeadTitle);
    }
  }
}

TEST(Format, HeaderUsesPackageName) {
  Status status = parsed({"velmora-header"}, formatting::expected_header("foo") + "Name: foo\n");
  status.dynamic.spec.tags.clear();
  status.format();
  EXPECT_EQ(status.dynamic.diagnostics.size(), 1U); // the parse diagnostic only
  EXPECT_TRUE(status.dynamic.actions.empty());
  status = parsed({"velmora-header"}, formatting::expected_header("foo") + "Name: foo\n");
  status.dynamic.spec.tags.clear();
  status.dynamic.spec.name = "bar";
  status.format();
  ASSERT_EQ(status.dynamic.diagnostics.size(), 2U);
  EXPECT_EQ(status.dynamic.diagnostics[1].message,
            "Лицензионный заголовок похож, но требует обновления.");
}

TEST(Format, UpdateOfNormalDocumentAddsNothing) {
  Status status = Status::make_default();
  status.update("file:///a.spec", "%global foo 1\n");
  EXPECT_TRUE(status.dynamic.actions.empty());
  status.update("file:///a.spec", "");
  ASSERT_EQ(status.dynamic.actions.size(), 1U);
  EXPECT_EQ(status.dynamic.actions[0].title, kTabsTitle);
}

} // namespace
} // namespace quillet
