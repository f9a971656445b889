// Tests of the format driver: order of the findings and the header switch in the profile.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/format/apply_edits.h"
#include "core/format/corpus.h"
#include "model/status/format/head.h"
#include "model/status/format/tags.h"
#include "model/status/status.h"

namespace quillet {
namespace {

// Compared verbatim with CodeAction titles, so any change to the driver's wording must be made
// here too.
constexpr std::string_view kTagTitle = "Выровнять значение тега Name";
constexpr std::string_view kAllTitle = "Выровнять все теги";
constexpr std::string_view kTabsTitle =
    "Привести документ к стандарту (4 пробела, LF, без хвостов)";
constexpr std::string_view kHeadTitle = "Обновить лицензионный заголовок";

/// A status as the parse leaves it for "Name: foo" with bad indentation below: one parse
/// diagnostic and the recorded tag.
Status parsed(std::vector<std::string> plugins, std::string text = "Name: foo\n\tmake\n") {
  // Starts from the default status, so only the plugins, text and recorded tag vary. The tag's
  // range {0,6}–{0,9} is where "foo" sits in "Name: foo".
  Status status = Status::make_default();
  status.profile.plugins = std::move(plugins);
  status.dynamic.file.uri = "file:///a.spec";
  status.dynamic.file.text = std::move(text);
  status.dynamic.spec.name = "foo";
  status.dynamic.spec.tags.push_back(
      Tag{.name = "Name", .value = "foo", .range = {.start = {0, 6}, .end = {0, 9}}});
  // The empty source is what UpdateOrdersParseTagsTabsHeader uses to tell parse findings from
  // format findings.
  status.dynamic.diagnostics.push_back(
      Diagnostic{.range = {}, .severity = Severity::Warning, .message = "parse", .source = {}});
  return status;
}

// Keeps the action order, so comparing the vectors also checks the order.
std::vector<std::string> titles(const Status &status) {
  std::vector<std::string> result;
  for (const CodeAction &action : status.dynamic.actions) {
    result.push_back(action.title.str());
  }
  return result;
}

// format appends after the existing parse diagnostic: the tag finding first, then the layout
// finding for the tab-indented line, with an empty range.
TEST(Format, TagsBeforeTabsAfterParse) {
  Status status = parsed({});
  status.format();
  const std::vector<Diagnostic> &diagnostics = status.dynamic.diagnostics;
  ASSERT_EQ(diagnostics.size(), 3U);
  EXPECT_EQ(diagnostics[0].message, "parse");
  EXPECT_EQ(diagnostics[1].message, "Значение тега начинается в колонке 6, должно быть 20.");
  EXPECT_EQ(diagnostics[2].range, Range{});
  // rfind(prefix, 0) returns 0 only when the message starts with the prefix, so only the prefix is
  // checked.
  EXPECT_EQ(diagnostics[2].message.view().rfind("Файл содержит", 0), 0U);
  EXPECT_EQ(titles(status),
            (std::vector<std::string>{std::string(kTagTitle), std::string(kAllTitle),
                                      std::string(kTabsTitle)}));
  // Every action edits the analysed document, whose URI the server puts in the edit.
  for (const CodeAction &action : status.dynamic.actions) {
    // Each action carries exactly one edit.
    EXPECT_EQ(status.dynamic.edits_of(action).size(), 1U);
  }
}

// The header check runs only for the exact plugin name, anywhere in the list; a trailing space or
// a capital letter disables it. Its finding and action then come last.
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
    // Labels each case by its last plugin name.
    SCOPED_TRACE(c.plugins.empty() ? "" : c.plugins.back());
    Status status = parsed(c.plugins);
    status.format();
    // Four findings with the header check: parse, tag, layout, header.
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
  // The text starts with the expected header for "foo". Clearing the tags and having no tab leaves
  // only the parse diagnostic.
  Status status = parsed({"velmora-header"}, formatting::expected_header("foo") + "Name: foo\n");
  status.dynamic.spec.tags.clear();
  status.format();
  EXPECT_EQ(status.dynamic.diagnostics.size(), 1U); // the parse diagnostic only
  EXPECT_TRUE(status.dynamic.actions.empty());
  status = parsed({"velmora-header"}, formatting::expected_header("foo") + "Name: foo\n");
  status.dynamic.spec.tags.clear();
  // The same text compared against the header for "bar" is close but not equal, so it counts as
  // outdated.
  status.dynamic.spec.name = "bar";
  status.format();
  ASSERT_EQ(status.dynamic.diagnostics.size(), 2U);
  EXPECT_EQ(status.dynamic.diagnostics[1].message,
            "Лицензионный заголовок похож, но требует обновления.");
}

// Unlike the first text, the empty document still gets the layout action, and nothing else.
TEST(Format, UpdateOfNormalDocumentAddsNothing) {
  Status status = Status::make_default();
  status.update("file:///a.spec", "%global foo 1\n");
  EXPECT_TRUE(status.dynamic.actions.empty());
  status.update("file:///a.spec", "");
  ASSERT_EQ(status.dynamic.actions.size(), 1U);
  EXPECT_EQ(status.dynamic.actions[0].title, kTabsTitle);
}

constexpr std::string_view kUri = "file:///a.spec";

// Keeps the findings of one kind in their original order.
std::vector<Diagnostic> findings_of(const Status &status, FindingKind kind) {
  std::vector<Diagnostic> found;
  for (const Diagnostic &diagnostic : status.dynamic.diagnostics) {
    if (diagnostic.kind == kind) {
      found.push_back(diagnostic);
    }
  }
  return found;
}

// Returns the first action with this fix, copied through full so it stays valid after the next
// update replaces status.dynamic.
std::optional<testing::FullAction> action_of(const Status &status, FixKind kind) {
  for (const CodeAction &action : status.dynamic.actions) {
    if (action.fix == kind) {
      return testing::full(status.dynamic, action);
    }
  }
  return std::nullopt;
}

TEST(Format, UpdateOrdersParseTagsTabsHeader) {
  Status status = Status::make_default();
  status.profile.plugins = {"velmora-header"};
  // update parses and formats. "Version:" is 8 characters plus 12 spaces, so its value sits at
  // column 20; only Name is misaligned. The macro adds parse findings of uncertain number, hence
  // ASSERT_GE and indexing from the end.
  status.update(std::string(kUri), "Name: foo\nVersion:            %{undefined_macro}\n\tmake\n");
  std::vector<std::string> messages;
  for (const Diagnostic &diagnostic : status.dynamic.diagnostics) {
    messages.push_back(diagnostic.source.empty() ? "parse" : diagnostic.message.str());
  }
  ASSERT_GE(messages.size(), 4U);
  EXPECT_EQ(messages[0], "parse");
  EXPECT_EQ(messages[messages.size() - 3], "Значение тега начинается в колонке 6, должно быть 20.");
  EXPECT_EQ(messages[messages.size() - 2].rfind("Файл содержит", 0), 0U);
  EXPECT_EQ(messages.back(), "Отсутствует или некорректный лицензионный заголовок.");
  EXPECT_EQ(titles(status),
            (std::vector<std::string>{std::string(kTagTitle), std::string(kAllTitle),
                                      std::string(kTabsTitle), std::string(kHeadTitle)}));
  // The header edit uses the spec name "foo" taken from the Name tag.
  EXPECT_EQ(status.dynamic.edits_of(status.dynamic.actions.back())[0].new_text,
            formatting::expected_header("foo"));
}

TEST(Format, EmptyValueKeepsDiagnosticWithoutFix) {
  Status status = Status::make_default();
  // "Epoch:" has no value, so its finding lies at {1,0} as scan_tags describes, and nothing can be
  // moved, so no action is offered.
  const std::string text = "Epoch:\nName:               foo\n";
  status.update(std::string(kUri), text);
  const std::vector<Diagnostic> found = findings_of(status, FindingKind::TagAlignment);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].range, (Range{{1, 0}, {1, 0}}));
  EXPECT_TRUE(status.dynamic.actions.empty());
}

/// Applies each fix to a real document through full updates: after the fix of a check the
/// check has nothing left to report (for tag alignment: nothing but the tags that have no full
/// fix), and applying every fix keeps each non-blank character of the original text.
TEST(Format, FixesSettleThroughUpdateOnCorpus) {
  for (const std::string &path : testing::corpus_samples()) {
    SCOPED_TRACE(path);
    const std::string original = testing::read_file(path);
    Status status = Status::make_default();
    status.profile.plugins = {"velmora-header"};
    status.update(std::string(kUri), original);
    std::string text = original;

    // Every sample has values before column 20 (and one has values after a tab).
    const std::optional<testing::FullAction> all = action_of(status, FixKind::AllTags);
    ASSERT_TRUE(all);
    {
      text = testing::apply_action(text, *all);
      // The target comes from the tags before the update. The findings that may remain are values
      // past the target, which the all-tags fix leaves alone, and empty values, which have empty
      // ranges.
      const std::uint32_t target = formatting::target_column(status.dynamic.spec.tags);
      status.update(std::string(kUri), text);
      EXPECT_EQ(action_of(status, FixKind::AllTags), std::nullopt);
      for (const Diagnostic &diagnostic : findings_of(status, FindingKind::TagAlignment)) {
        EXPECT_TRUE(diagnostic.range.start.character > target ||
                    diagnostic.range.start == diagnostic.range.end)
            << diagnostic.message << " on line " << diagnostic.range.start.line;
      }
    }
    // Optional: a sample may have no layout finding left.
    if (const std::optional<testing::FullAction> layout = action_of(status, FixKind::Layout)) {
      text = testing::apply_action(text, *layout);
      status.update(std::string(kUri), text);
      EXPECT_EQ(action_of(status, FixKind::Layout), std::nullopt);
      EXPECT_TRUE(findings_of(status, FindingKind::Layout).empty());
    }
    const std::optional<testing::FullAction> header = action_of(status, FixKind::LicenseHeader);
    ASSERT_TRUE(header);
    const std::string before_header = text;
    text = testing::apply_action(text, *header);
    // The samples carry no header, so the fix inserts one above the unchanged text.
    EXPECT_EQ(text, formatting::expected_header(status.dynamic.spec.name) + before_header);
    status.update(std::string(kUri), text);
    EXPECT_EQ(action_of(status, FixKind::LicenseHeader), std::nullopt);
    EXPECT_TRUE(findings_of(status, FindingKind::LicenseHeader).empty());

    // The fixes only change white space and line endings. Comparing the non-blank characters of
    // the original with the text after the inserted header checks that nothing else moved.
    std::string kept;
    for (const char ch : original) {
      if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
        kept.push_back(ch);
      }
    }
    std::string now;
    // Skips the inserted header by its byte length.
    for (const char ch :
         text.substr(formatting::expected_header(status.dynamic.spec.name).size())) {
      if (ch != ' ' && ch != '\t' && ch != '\n') {
        now.push_back(ch);
      }
    }
    EXPECT_EQ(now, kept);
  }
}

} // namespace
} // namespace quillet
