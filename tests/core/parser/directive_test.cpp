// The directive handler: %define/%global/%undefine through the built-ins, the missing-arguments
// error, and the conditional-build switches.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/parser/analyse.h"
#include "model/status/status.h"

namespace quillet {
namespace {

using testing::analyse;
using testing::range;

// The expected side of one spec macro: its value and the range of its name. The defaulted equality
// lets whole Definitions maps be compared in one EXPECT_EQ.
struct Defined {
  std::string value;
  Range range;
  friend bool operator==(const Defined &, const Defined &) = default;
};
using Definitions = std::map<std::string, Defined>;

// Keeps only macros marked is_spec, so built-ins and macros from configuration are left out. It
// also checks that each kept macro came from the analysed test document.
Definitions spec_definitions(const Status &status) {
  Definitions found;
  for (const auto &[name, macro] : status.macros.macros) {
    if (macro.is_spec) {
      EXPECT_EQ(macro.uri, testing::test_uri);
      found[name] = {macro.value, macro.range};
    }
  }
  return found;
}

Diagnostic missing(const char *directive, Range at) {
  return Diagnostic{at,
                    Severity::Error,
                    std::string("Недостаточно аргумаентов в макросе: '") + directive + "'",
                    SharedText(),
                    FindingKind::MissingArguments,
                    false};
}

TEST(DirectiveHandler, DefinesMacrosAndReportsMissingArguments) {
  struct Case {
    std::string text;
    Definitions definitions;
    std::vector<Diagnostic> diagnostics;
  };
  // Ranges cover the name only: in "%define foo 1\n" the name "foo" spans characters 8 to 11,
  // while the value keeps everything after the blank, line feed included. A body of only an
  // ideographic space counts as missing, and a later definition replaces an earlier one.
  // %bcond_with docs defines with_docs as "0" ranged over "docs", and %bcond with an explicit
  // default defines nothing here.
  const std::vector<Case> cases = {
      {"%define foo 1\n", {{"foo", {"1\n", range(0, 8, 11)}}}, {}},
      {"%global  foo   1 2", {{"foo", {"1 2", range(0, 9, 12)}}}, {}},
      {"%define foo(x) body\n", {{"foo", {"(x) body\n", range(0, 8, 11)}}}, {}},
      {"%define foo \\\n  bar\n", {{"foo", {"\\\n  bar\n", range(0, 8, 11)}}}, {}},
      {"\n%global foo\n", {}, {missing("%global", range(1, 8, 11))}},
      {"%define foo \u3000\n", {}, {missing("%define", range(0, 8, 11))}},
      {"%define foo 1\n%define foo 2\n", {{"foo", {"2\n", range(1, 8, 11)}}}, {}},
      {"%bcond_with docs\n", {{"with_docs", {"0", range(0, 12, 16)}}}, {}},
      {"%bcond_without docs\n", {{"with_docs", {"1", range(0, 15, 19)}}}, {}},
      {"%bcond docs 1\n", {}, {}},
      {"%define foo 1\n%undefine foo\n", {}, {}},
      {"%undefine nothing\n", {}, {}},
      {"%define a 1\n%define b 2\n%undefine a\n", {{"b", {"2\n", range(1, 8, 9)}}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Status status = analyse(c.text);
    EXPECT_EQ(spec_definitions(status), c.definitions);
    EXPECT_EQ(testing::parse_diagnostics(status), c.diagnostics);
  }
}

TEST(DirectiveHandler, UndefineHidesTheMacroFromLaterLines) {
  const Status status = analyse("%define foo 1\necho %{foo}\n%undefine foo\necho %{foo}\n");
  const std::vector<Diagnostic> diagnostics = testing::parse_diagnostics(status);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "Макрос не найден: 'foo'");
  EXPECT_EQ(diagnostics[0].range, range(3, 5, 11));
}

TEST(DirectiveHandler, UndefineRemovesAMacroFileDefinition) {
  Status status = Status::make_default();
  // Registers dist as a macros-file definition rather than one from the document, to show that
  // %undefine removes those as well.
  status.macros.from_conf("dist", "file:///usr/lib/rpm/macros", ".fc40", range(3, 0, 5));
  status.update(testing::test_uri, "%undefine dist\n");
  EXPECT_EQ(status.macros.find("dist"), nullptr);
}

TEST(DirectiveHandler, MissingBuiltinIsIgnored) {
  Status status = Status::make_default();
  // With the %define built-in gone, neither line defines anything and the bodiless second line
  // raises no missing-arguments error, so both effects come from the built-in.
  status.macros.builtins.erase("%define");
  status.update(testing::test_uri, "%define foo 1\n%define bar\n");
  EXPECT_EQ(status.macros.find("foo"), nullptr);
  EXPECT_TRUE(testing::parse_diagnostics(status).empty());
}

TEST(DirectiveHandler, BcondMacroIsSeenByLaterLines) {
  // with_tests, defined by the first line, resolves; with_docs was never defined, so it is the
  // only report.
  const Status status = analyse("%bcond_without tests\necho %{with_tests} %{with_docs}\n");
  const std::vector<Diagnostic> diagnostics = testing::parse_diagnostics(status);
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "Макрос не найден: 'with_docs'");
}

} // namespace
} // namespace quillet
