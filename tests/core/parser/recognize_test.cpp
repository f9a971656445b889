// Routing of statements to the line handlers or to the macro check, and the resulting kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/parser/analyse.h"
#include "model/status/status.h"

namespace quillet {
namespace {

using K = StatementKind;
using testing::analyse;

// Kinds of the analysed statements, in document order.
std::vector<K> kinds_of(const Status &status) {
  std::vector<K> kinds;
  for (const Statement &statement : status.dynamic.statements) {
    kinds.push_back(statement.kind);
  }
  return kinds;
}

TEST(Recognize, KindsOfStatements) {
  struct Case {
    std::string text;
    std::vector<K> expected;
  };
  // Tag names are matched case-sensitively against the known ones, so "Foo" and "name" stay Plain,
  // as do a line with a leading blank and "%If". "%define" with no key fails the Directive pattern
  // and stays Plain. "%configure" is not a known name, so its backslash-joined statement stays
  // Plain. A comment stays Comment even though it looks like a tag.
  const std::vector<Case> cases = {
      {"Name: foo\nVersion: 1\n", {K::Tag, K::Tag}},
      {"Name: foo\r\n", {K::Tag}},
      {"BuildRequires: pkgconfig(foo)\n", {K::Tag}},
      {"Foo: bar\n", {K::Plain}},
      {"name: foo\n", {K::Plain}},
      {" Name: foo\n", {K::Plain}},
      {"%description -n foo\n%files\n", {K::Section, K::Section}},
      {"%package(x) devel\n", {K::Section}},
      {"%define foo 1\n%global bar 2\n", {K::Directive, K::Directive}},
      {"%bcond_with docs\n%bcond_without tests\n%bcond x 1\n",
       {K::Directive, K::Directive, K::Directive}},
      {"%undefine foo\n", {K::Directive}},
      {"%define\n", {K::Plain}},
      {"%if 0%{?with_docs}\n%else\n%endif\n", {K::Condition, K::Condition, K::Condition}},
      {"%ifarch x86_64\n%ifnarch s390x\n%ifos linux\n%ifnos hurd\n",
       {K::Condition, K::Condition, K::Condition, K::Condition}},
      {"%configure \\\n  --prefix=/usr\n", {K::Plain}},
      {"%If 1\n%Prep\n", {K::Plain, K::Plain}},
      {"# Name: foo\n\n", {K::Comment, K::Empty}},
      {"%{?x:Name: y}\n", {K::Plain}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kinds_of(analyse(c.text)), c.expected);
  }
}

// A statement that no pattern matches goes to the macro check; one that a pattern matches with
// a name outside the keyword sets goes nowhere.
TEST(Recognize, OnlyUnmatchedStatementsReachTheMacroCheck) {
  // checked says whether the undefined macro gets reported. A comment and a blank-led line match
  // no pattern and are checked. "Foo:" matches Tag, and the "%" words match word patterns, so the
  // macro check never sees them, whether the name is a keyword or not.
  struct Case {
    std::string text;
    bool checked;
  };
  const std::vector<Case> cases = {
      {"echo %{undefined_a}\n", true},
      {"  %{undefined_a}\n", true},
      {"# %{undefined_a}\n", true},
      {"Foo: %{undefined_a}\n", false},
      {"%configure %{undefined_a}\n", false},
      {"%make_build \\\n %{undefined_a}\n", false},
      {"%description %{undefined_a}\n", false},
      {"%if %{undefined_a}\n%endif\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Status status = analyse(c.text);
    const std::vector<Diagnostic> diagnostics = testing::parse_diagnostics(status);
    const bool reported =
        std::any_of(diagnostics.begin(), diagnostics.end(), [](const Diagnostic &d) {
          return d.message == "Макрос не найден: 'undefined_a'";
        });
    EXPECT_EQ(reported, c.checked);
  }
}

TEST(Recognize, HandlersGetTheFirstLineOfTheirStatement) {
  const Status status = analyse("Requires: foo (bar\nbaz)\n\n# (\n)\nName: x\n%if a\n");
  ASSERT_EQ(status.dynamic.spec.tags.size(), 2u);
  EXPECT_EQ(status.dynamic.spec.tags[0].range, testing::range(0, 10, 18));
  EXPECT_EQ(status.dynamic.spec.tags[1].range, testing::range(5, 6, 7));
  ASSERT_EQ(status.dynamic.specfile.conditions.size(), 1u);
  EXPECT_EQ(status.dynamic.specfile.conditions[0].name_range, testing::range(6, 0, 3));
}

TEST(Recognize, MacroCheckGetsTheStatementsLine) {
  const Status status = analyse("Name: x\n(\n)\necho %{undefined_b}\n");
  const std::vector<Diagnostic> diagnostics = testing::parse_diagnostics(status);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].range, testing::range(3, 5, 19));
  EXPECT_EQ(diagnostics[0].severity, Severity::Warning);
}

} // namespace
} // namespace quillet
