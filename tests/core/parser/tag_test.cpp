// The tag handler: recorded tags, the package name and the macros derived from tags.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/parser/analyse.h"
#include "model/status/status.h"

namespace quillet {
namespace {

using testing::analyse;
using testing::range;
using Values = std::map<std::string, std::string>;

/// The document's own macro definitions, name to value.
Values spec_macros(const Status &status) {
  // Keeps only macros whose is_spec flag is set, so other entries of status.macros.macros stay out
  // of the comparisons; the std::map orders by name, so the result does not depend on the order of
  // the macro table.
  Values values;
  for (const auto &[name, macro] : status.macros.macros) {
    if (macro.is_spec) {
      values[name] = macro.value;
    }
  }
  return values;
}

TEST(TagHandler, RecordsTagsWithTheirValueRange) {
  struct Case {
    std::string text;
    std::vector<Tag> expected;
  };
  // Columns count UTF-16 units from the first character after the colon and its spaces. In the
  // Summary(de) case the value starts at 13, the emoji takes two units and " x" takes two more, so
  // it ends at 17. Trailing blanks and the carriage return stay in the value. A repeated tag is
  // recorded twice, the language suffix is left out of the name, and a value ends at its line feed
  // even after an open parenthesis.
  const std::vector<Case> cases = {
      {"Name: foo\n", {{"Name", "foo", range(0, 6, 9)}}},
      {"Name:    foo\n", {{"Name", "foo", range(0, 9, 12)}}},
      {"Name:foo", {{"Name", "foo", range(0, 5, 8)}}},
      {"Release: 1%{?dist}  \r\n", {{"Release", "1%{?dist}  \r", range(0, 9, 21)}}},
      {"Epoch:\nName: x\n", {{"Epoch", "", range(1, 0, 0)}, {"Name", "x", range(1, 6, 7)}}},
      {"Summary(de): \U0001F600 x\n", {{"Summary", "\U0001F600 x", range(0, 13, 17)}}},
      {"License: MIT\nLicense: GPL\n",
       {{"License", "MIT", range(0, 9, 12)}, {"License", "GPL", range(1, 9, 12)}}},
      {"Requires: a (\n b)\n", {{"Requires", "a (", range(0, 10, 13)}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(analyse(c.text).dynamic.spec.tags, c.expected);
  }
}

TEST(TagHandler, DerivesMacrosFromTags) {
  struct Case {
    std::string text;
    Values expected;
  };
  // Names are lowercased; Summary(C) counts as plain summary, while other suffixes stay. Source
  // and Patch give two macros keyed by their number with leading zeros dropped; a number above
  // 4294967295 or a non-ASCII digit gives 0. Tags such as License make no macro, and a repeated
  // Name keeps the later value.
  const std::vector<Case> cases = {
      {"Name: foo\n", {{"name", "foo"}}},
      {"Version: 1.2\n", {{"version", "1.2"}}},
      {"Release: 3\n", {{"release", "3"}}},
      {"Epoch: 1\n", {{"epoch", "1"}}},
      {"Epoch:\n", {{"epoch", ""}}},
      {"URL: https://example.org\n", {{"url", "https://example.org"}}},
      {"VCS: git:x\n", {{"vcs", "git:x"}}},
      {"BugURL: b\n", {{"bugurl", "b"}}},
      {"Packager: P\n", {{"packager", "P"}}},
      {"Distribution: D\n", {{"distribution", "D"}}},
      {"Summary: text\n", {{"summary", "text"}}},
      {"Summary(C): text\n", {{"summary", "text"}}},
      {"Summary(ru): текст\n", {{"summary(ru)", "текст"}}},
      {"Summary(): e\n", {{"summary()", "e"}}},
      {"Source: a.tar.gz\n", {{"SOURCE0", "a.tar.gz"}, {"S:0", "a.tar.gz"}}},
      {"Source3: b\n", {{"SOURCE3", "b"}, {"S:3", "b"}}},
      {"Source01: c\n", {{"SOURCE1", "c"}, {"S:1", "c"}}},
      {"Source4294967295: d\n", {{"SOURCE4294967295", "d"}, {"S:4294967295", "d"}}},
      {"Source4294967296: d\n", {{"SOURCE0", "d"}, {"S:0", "d"}}},
      {"Source\u0663: e\n", {{"SOURCE0", "e"}, {"S:0", "e"}}},
      {"Patch12: p\n", {{"PATCH12", "p"}, {"P:12", "p"}}},
      {"Patch99999999999: x\n", {{"PATCH0", "x"}, {"P:0", "x"}}},
      {"License: MIT\nGroup: g\nBuildRequires: b\n", {}},
      {"Name: a\nName: b\n", {{"name", "b"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(spec_macros(analyse(c.text)), c.expected);
  }
}

TEST(TagHandler, DerivedMacroKeepsUriAndValueRange) {
  // Both derived names take the value's range: after the blank line, "Source7:" ends at 8 and
  // three spaces put x.tar at 11 to 16.
  const Status status = analyse("\nSource7:   x.tar\n");
  for (const char *name : {"SOURCE7", "S:7"}) {
    SCOPED_TRACE(name);
    const Macro *macro = status.macros.find(name);
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->uri, testing::test_uri);
    EXPECT_EQ(macro->range, range(1, 11, 16));
    EXPECT_TRUE(macro->is_spec);
  }
}

TEST(TagHandler, PackageNameIsTheLastProcessedName) {
  // No Name tag leaves the name empty; the name is the expanded value, while the tag keeps the raw
  // text.
  EXPECT_EQ(analyse("License: MIT\n").dynamic.spec.name, "");
  EXPECT_EQ(analyse("Name: a\nName: b\n").dynamic.spec.name, "b");
  const Status status = analyse("%global base tool\nName: %{base}-extra\n");
  EXPECT_EQ(status.dynamic.spec.name, "tool-extra");
  EXPECT_EQ(status.dynamic.spec.tags[0].value, "%{base}-extra");
}

TEST(TagHandler, ValueIsProcessedWithMacrosOfEarlierLines) {
  // Release expands %{version}, which was derived from the line above, so both macros hold bar.1.
  const Status status = analyse("%define foo bar\nVersion: %{foo}.1\nRelease: %{version}\n");
  ASSERT_EQ(status.dynamic.spec.tags.size(), 2u);
  EXPECT_EQ(status.dynamic.spec.tags[0].value, "%{foo}.1");
  ASSERT_NE(status.macros.find("version"), nullptr);
  EXPECT_EQ(status.macros.find("version")->value, "bar.1");
  ASSERT_NE(status.macros.find("release"), nullptr);
  EXPECT_EQ(status.macros.find("release")->value, "bar.1");
}

TEST(TagHandler, UnknownMacroInValueIsReportedAtItsDocumentPosition) {
  const Status status = analyse("\nVersion:  1.%{nope}\n");
  const std::vector<Diagnostic> diagnostics = testing::parse_diagnostics(status);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "Макрос не найден: 'nope'");
  EXPECT_EQ(diagnostics[0].range, range(1, 12, 19));
}

} // namespace
} // namespace quillet
