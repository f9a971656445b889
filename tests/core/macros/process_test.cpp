// The macro use check: warnings, expansion, conditional bodies and ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/status/status.h"
#include "print.h"

namespace quillet {
namespace {

// The document's URI. The conditional tests expect every definition made by the text to carry it.
const std::string uri = "file:///pkg.spec";

// A fresh default state for each case, so definitions and diagnostics from one row do not leak
// into the next.
Status document() {
  Status status = Status::make_default();
  status.dynamic.file.uri = uri;
  return status;
}

// `base`: the column the scanned text starts at, up to which the range counts UTF-16 units.
Diagnostic not_found(const std::string &name, Range range, std::uint32_t base = 0) {
  // The last field is base: the range's columns count from it when the text starts mid-line.
  return Diagnostic{range,        Severity::Warning,           "Макрос не найден: '" + name + "'",
                    SharedText(), FindingKind::UndefinedMacro, true,
                    base};
}

// Same shape as not_found, but with Error severity and the form's body quoted.
Diagnostic missing_args(const std::string &body, Range range, std::uint32_t base = 0) {
  return Diagnostic{range,
                    Severity::Error,
                    "Недостаточно аргумаентов в макросе: '" + body + "'",
                    SharedText(),
                    FindingKind::MissingArguments,
                    true,
                    base};
}

// Hint severity and no base argument.
Diagnostic not_implemented(const std::string &body, Range range) {
  return Diagnostic{range,
                    Severity::Hint,
                    "Проверка выполнения " + body + " пока не реализована",
                    SharedText(),
                    FindingKind::UndefineInCondition,
                    true};
}

// A range that lies on a single line.
Range on(std::uint32_t line, std::uint32_t start, std::uint32_t end) {
  return Range{{line, start}, {line, end}};
}

struct Def {
  std::string name;
  std::string value;
};

// line and column give where the checked text starts; the ranges in diagnostics are shifted by
// them.
struct Case {
  std::string text;
  std::vector<Def> defined;  // file definitions present before the check
  std::string expected_text; // the returned text
  std::vector<Diagnostic> expected_diagnostics;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// Traced rules from the rows below. Expanded values are trimmed of spaces, including non-breaking
// and ideographic ones ("  x " gives "x"). Expansion goes one level deep ("%bar" stays).
// Diagnostics come right to left, so bar precedes foo. Shell, expr, parametric and conditional
// forms are neither reported nor expanded. Lowercase keywords like %if are ignored, while %If is
// reported. With column 9, "%{x}" at offset 2 spans 11 to 15.
TEST(ProcessMacros, ReportsAndExpands) {
  const std::vector<Case> cases = {
      {"%{foo} %bar",
       {},
       "%{foo} %bar",
       {not_found("bar", on(0, 7, 11)), not_found("foo", on(0, 0, 6))}},
      {"a%{foo}b", {{"foo", "  x "}}, "axb", {}},
      {"%foo-%{bar}", {{"foo", "1"}, {"bar", "22"}}, "1-22", {}},
      {"%foo", {{"foo", "%bar"}}, "%bar", {}},
      {"%{foo}%{foo}", {{"foo", "\xC2\xA0v\xE3\x80\x80\n"}}, "vv", {}},
      {"x %{empty} y", {{"empty", ""}}, "x  y", {}},
      {"ab%{x}", {}, "ab%{x}", {not_found("x", on(4, 11, 15), 9)}, 4, 9},
      {"%if %else %endif %{if} %{endif}", {}, "%if %else %endif %{if} %{endif}", {}},
      {"%If", {}, "%If", {not_found("If", on(0, 0, 3))}},
      {"%(uname) %[1+1] %{name arg}", {}, "%(uname) %[1+1] %{name arg}", {}},
      {"%(uname) %[1+1] %{name arg}",
       {{"shell", "s"}, {"expr", "e"}, {"name", "n"}},
       "%(uname) %[1+1] %{name arg}",
       {}},
      {"%{?dist} %{!?dist}", {}, "%{?dist} %{!?dist}", {}},
      {"%{?dist}", {{"dist", ".fc40"}}, "%{?dist}", {}},
      {"%%{x} 100%% %x", {{"x", "1"}}, "%%{x} 100%% 1", {}},
      {"é%{a} \xF0\x9F\x98\x80%{b}",
       {{"a", "1"}},
       "é1 \xF0\x9F\x98\x80%{b}",
       {not_found("b", on(0, 7, 11))}},
      {"\xFF%a\xFE%b",
       {{"a", "1"}, {"b", "2"}},
       "\xFF"
       "1\xFE"
       "2",
       {}},
      // Expansion in a text of several lines replaces the uses where they stand.
      {"%{a}\n  %{b}\n", {{"a", "1"}, {"b", "2"}}, "1\n  2\n", {}},
      {"%{a}\n%c", {{"a", "1"}}, "1\n%c", {not_found("c", on(4, 0, 2))}, 3},
      // The scan stops at a '%' that starts no form.
      {"%{x} 50% %{y}", {}, "%{x} 50% %{y}", {not_found("x", on(0, 0, 4))}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    Status status = document();
    for (const Def &d : c.defined) {
      // Registers a file-level definition with a placeholder URI and range.
      status.macros.from_conf(d.name, "file:///m", d.value, on(0, 0, 1));
    }
    // The returned text has uses replaced by values; unknown names stay as written.
    EXPECT_EQ(status.process_macros(c.text, c.line, c.column), c.expected_text);
    EXPECT_EQ(status.dynamic.diagnostics, c.expected_diagnostics);
  }
}

// Skip names must match exactly, so "BuildRoot" is still reported, with 22 to 34 covering
// "%{BuildRoot}".
TEST(ProcessMacros, SkipListIsExactAndCaseSensitive) {
  Status status = document();
  status.profile.macros.skip = {"buildroot", "_libdir"};
  EXPECT_EQ(status.process_macros("%{buildroot} %_libdir %{BuildRoot}", 0, 0),
            "%{buildroot} %_libdir %{BuildRoot}");
  EXPECT_EQ(status.dynamic.diagnostics,
            (std::vector<Diagnostic>{not_found("BuildRoot", on(0, 22, 34))}));

  // A skipped name is not expanded either.
  status.macros.from_conf("buildroot", "file:///m", "/root", on(0, 0, 1));
  // A skipped name stays unexpanded even once it is defined.
  EXPECT_EQ(status.process_macros("%{buildroot}", 0, 0), "%{buildroot}");
}

struct ConditionalCase {
  std::string text;
  std::vector<std::string> defined;
  std::vector<Diagnostic> expected_diagnostics;
  std::vector<std::pair<std::string, std::string>> expected_definitions; // document ones
  std::uint32_t column = 0;
  std::uint32_t length = 18; // in characters, for the range of a definition
};

// A body runs under %{?..} when the name is defined and under %{!?..} when it is not. A %global or
// %define body makes a spec definition, with runs of whitespace, including Unicode spaces,
// collapsed ("a   b\tc" gives "a b c"). "%bcond_with b" sets with_b to 0, and "%bcond_without b"
// sets it to 1. A missing value gives an error over the whole use, quoting the body without
// leading spaces but with trailing ones. %undefine gives a Hint. Unknown directives and plain text
// do nothing.
TEST(ProcessMacros, ConditionalBodies) {
  const std::vector<ConditionalCase> cases = {
      {"%{!?x:%global x 1}", {}, {}, {{"x", "1"}}},
      {"%{!?x:%global x 1}", {"x"}, {}, {}},
      {"%{?x:%define y a   b\tc}", {"x"}, {}, {{"y", "a b c"}}, 0, 23},
      {"%{?x:%define y 1}", {}, {}, {}},
      {"%{!?x:%global\xC2\xA0x\xE2\x80\x83"
       "1}",
       {},
       {},
       {{"x", "1"}}},
      {"%{!?x:%global x}", {}, {missing_args("%global x", on(2, 0, 16))}, {}},
      {"%{!?x:  %global x }", {}, {missing_args("%global x ", on(2, 0, 19))}, {}},
      {"%{?with_a:%bcond_with b}", {"with_a"}, {}, {{"with_b", "0"}}, 0, 24},
      {"%{?with_a:%bcond_without b}", {"with_a"}, {}, {{"with_b", "1"}}, 0, 27},
      {"%{?with_a:%bcond_without}", {"with_a"}, {missing_args("%bcond_without", on(2, 0, 25))}, {}},
      {"%{?x:%undefine y}", {"x", "y"}, {not_implemented("%undefine y", on(2, 0, 17))}, {}},
      {"%{?x:   }", {"x"}, {}, {}},
      {"%{!?x:   }", {}, {}, {}},
      {"%{!?x:}", {}, {}, {}},
      {"%{?x:%bcond b}", {"x"}, {}, {}},
      {"%{?x:%Define y 1}", {"x"}, {}, {}},
      {"%{?x:--with-x}", {"x"}, {}, {}},
      // Ranges are shifted by the column.
      {"%{!?x:%global x 1}", {}, {}, {{"x", "1"}}, 5},
      {"%{!?x:%global}", {}, {missing_args("%global", on(2, 5, 19), 5)}, {}, 5},
  };
  for (const ConditionalCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    Status status = document();
    for (const std::string &name : c.defined) {
      status.macros.from_conf(name, "file:///m", "v", on(0, 0, 1));
    }
    // Conditional uses are never expanded, so the text comes back unchanged.
    EXPECT_EQ(status.process_macros(c.text, 2, c.column), c.text);
    EXPECT_EQ(status.dynamic.diagnostics, c.expected_diagnostics);
    std::vector<std::pair<std::string, std::string>> made;
    // Only definitions made by the text are collected; the file ones added above are skipped.
    for (const auto &[name, definition] : status.macros.macros) {
      if (definition.is_spec) {
        made.emplace_back(name, definition.value);
        EXPECT_EQ(definition.uri, uri);
        EXPECT_EQ(definition.range, on(2, c.column, c.column + c.length));
      }
    }
    EXPECT_EQ(made, c.expected_definitions);
    // The body's definitions must not remove or replace the file definitions present before.
    for (const std::string &name : c.defined) {
      EXPECT_NE(status.macros.find(name), nullptr) << name;
    }
  }
}

// Uses are handled right to left: a definition made by a conditional form is seen by the uses
// to its left, not by those to its right.
TEST(ProcessMacros, RightToLeftVisibility) {
  {
    Status status = document();
    // %{y} is handled after the form on its right has defined y, so it expands to 5.
    EXPECT_EQ(status.process_macros("%{y} %{!?y:%define y 5}", 0, 0), "5 %{!?y:%define y 5}");
    EXPECT_TRUE(status.dynamic.diagnostics.empty());
  }
  {
    Status status = document();
    // Here %{y} is handled first, before y exists, so it is reported even though y ends up
    // defined.
    EXPECT_EQ(status.process_macros("%{!?y:%define y 5} %{y}", 0, 0), "%{!?y:%define y 5} %{y}");
    EXPECT_EQ(status.dynamic.diagnostics, (std::vector<Diagnostic>{not_found("y", on(0, 19, 23))}));
    EXPECT_EQ(status.macros.find("y")->value, "5");
  }
  {
    // The form on the right defines a; the one on the left then sees it defined.
    Status status = document();
    // The right form runs first and defines a; the left form's condition then holds, so b is
    // defined.
    status.process_macros("%{?a:%define b 1} %{!?a:%define a 2}", 0, 0);
    EXPECT_EQ(status.macros.find("a")->value, "2");
    ASSERT_NE(status.macros.find("b"), nullptr);
    EXPECT_EQ(status.macros.find("b")->value, "1");
  }
}

// Each "%{a}%b " is seven characters long, so the last %b starts at 99999 * 7 + 4 = 699997.
// Diagnostics come right to left: front is the last use and back is the first, at 4 to 6.
TEST(ProcessMacros, ManyUsesOnOneLine) {
  std::string text;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    text += "%{a}%b ";
    expected += "x%b ";
  }
  Status status = document();
  status.macros.from_conf("a", "file:///m", " x ", on(0, 0, 1));
  EXPECT_EQ(status.process_macros(text, 0, 0), expected);
  ASSERT_EQ(status.dynamic.diagnostics.size(), 100000u);
  EXPECT_EQ(status.dynamic.diagnostics.front(), not_found("b", on(0, 699997, 699999)));
  EXPECT_EQ(status.dynamic.diagnostics.back(), not_found("b", on(0, 4, 6)));
}

// The document's definitions are forgotten at every update while the macro files' stay, so the
// same text analysed twice gives the same findings, also when it redefines a file macro.
TEST(ProcessMacros, SameTextTwiceSameResult) {
  Status status = document();
  status.macros.from_conf("y", "file:///m", "file", on(0, 0, 1));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    status.dynamic.diagnostics.clear();
    // Forgets the document's definitions at the start of each round, as an update does.
    status.macros.spec_reset();
    EXPECT_EQ(status.process_macros("%{y}", 0, 0), "file");
    // Calls the %define builtin directly, with its arguments and the range of the name.
    status.macros.builtins.at("%define")(status, {"y", "doc"}, on(1, 8, 9));
    EXPECT_EQ(status.process_macros("%{y}", 2, 0), "doc");
    status.macros.builtins.at("%undefine")(status, {"y"}, on(3, 10, 11));
    // After %undefine, y is reported even though a file value existed. The second round expects
    // "file" again after spec_reset, which is what the loop checks.
    EXPECT_EQ(status.process_macros("%{y}", 4, 0), "%{y}");
    EXPECT_EQ(status.dynamic.diagnostics, (std::vector<Diagnostic>{not_found("y", on(4, 0, 4))}));
  }
}

} // namespace
} // namespace quillet
