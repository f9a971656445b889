// Tests of go to definition: the first piece of the line that names a defined macro.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "assist/assist.h"

namespace quillet {
namespace {

constexpr const char *doc = "file:///work/pkg.spec";
constexpr const char *file = "file:///usr/lib/rpm/macros.d/macros.extra";

// Builds a status whose open document is `text`, with three macros defined in the document and one
// from a macro file; their ranges are only compared back, never checked against the text.
Status make_status(std::string text) {
  Status status = Status::make_default();
  status.macros = Macroses::make_default();
  status.dynamic.file.uri = doc;
  status.dynamic.file.text = std::move(text);
  status.dynamic.file.lines = LineIndex(status.dynamic.file.text);
  status.macros.insert("name", Macro{doc, "pkg", {{0, 6}, {0, 9}}, true});
  status.macros.insert("version", Macro{doc, "1.0", {{1, 9}, {1, 12}}, true});
  status.macros.insert("foo", Macro{doc, "1", {{5, 1}, {5, 7}}, true});
  status.macros.insert("_libdir", Macro{file, "%{_prefix}/lib64", {{41, 0}, {41, 25}}, false});
  return status;
}

TEST(Definition, FirstDefinedPieceOfTheLine) {
  const Location name{doc, {{0, 6}, {0, 9}}};
  const Location foo{doc, {{5, 1}, {5, 7}}};
  const Location libdir{file, {{41, 0}, {41, 25}}};
  struct Case {
    std::string line;
    std::optional<Location> expected;
  };
  // Each line is the whole document. The earliest macro piece on the line wins, so swapping name
  // and version swaps the result. Conditional %{?...} uses, a name followed directly by ':' and a
  // different case find nothing, while '=', parentheses, a tab or undecodable bytes still leave a
  // bare name found.
  const Case cases[] = {
      {"Source0: %{name}-%{version}.tar.gz", name},
      {"Source0: %{version}-%{name}.tar.gz", Location{doc, {{1, 9}, {1, 12}}}},
      {"%define foo 1", foo},
      {"Release: 1%{?dist}", std::nullopt},
      {"Release: 1%{?name}", std::nullopt},
      {"ls %{_libdir}/x", libdir},
      {"x=foo", foo},
      {"(foo)", foo},
      {"a\tfoo", foo},
      {"foo:", std::nullopt},
      {"Foo", std::nullopt},
      {"%%%{{}}", std::nullopt},
      {"", std::nullopt},
      {"\xff\xfe foo", foo},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const Status status = make_status(c.line);
    EXPECT_EQ(definition(status, 0), c.expected);
  }
}

TEST(Definition, LineSelection) {
  const Status status = make_status("Name: x\r\nfoo\r\nbar\nfoo\r");
  EXPECT_EQ(definition(status, 0), std::nullopt);
  EXPECT_EQ(definition(status, 1), std::optional<Location>(Location{doc, {{5, 1}, {5, 7}}}));
  EXPECT_EQ(definition(status, 2), std::nullopt);
  // A carriage return without a following line feed does not split.
  EXPECT_EQ(definition(status, 3), std::nullopt);
  EXPECT_EQ(definition(status, 4), std::nullopt);
  EXPECT_EQ(definition(status, std::numeric_limits<std::uint32_t>::max()), std::nullopt);
}

} // namespace
} // namespace quillet
