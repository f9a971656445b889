// The macro grammar: which uses a text yields, with their names, arguments and ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/macros/parser.h"
#include "print.h"

namespace quillet {
namespace {

// Builds an expected use. The four numbers are start line, start column, end line and end column.
// The end is one past the last character, so "%x" at column 0 ends at 2.
Type use(MacroKind kind, std::string name, std::vector<std::string> args, std::uint32_t sl,
         std::uint32_t sc, std::uint32_t el, std::uint32_t ec) {
  return Type{std::move(name), std::move(args), Range{{sl, sc}, {el, ec}}, kind};
}

// Short aliases, so that each case row fits on one line.
constexpr auto Shell = MacroKind::Shell;
constexpr auto Simple = MacroKind::Simple;
constexpr auto Braced = MacroKind::Braced;
constexpr auto Parametric = MacroKind::Parametric;
constexpr auto Expr = MacroKind::Expr;
constexpr auto IfDefined = MacroKind::IfDefined;
constexpr auto IfNotDefined = MacroKind::IfNotDefined;

struct Case {
  std::string text;
  std::vector<Type> expected;
  std::uint32_t line = 0;
};

// Traced rules from the rows below. A space or newline after a bare '%' is skipped before the name
// ("% done" ends at 6). "%%" is an escape that yields nothing, while "%%%x" yields x at column 2.
// Only the first closing bracket ends a form, so "%{?x:%{y}}" gets the argument "%{y". Spaces
// before arguments are dropped and trailing ones are kept ("a b "). Columns count one per code
// point, so the emoji costs 1. A lone CR is a character, while CRLF breaks the line.
TEST(MacroParser, RecognisesTheForms) {
  const std::vector<Case> cases = {
      {"", {}},
      {"plain text", {}},
      {"%x", {use(Simple, "x", {}, 0, 0, 0, 2)}},
      {"%1", {use(Simple, "1", {}, 0, 0, 0, 2)}},
      {"%_prefix/bin", {use(Simple, "_prefix", {}, 0, 0, 0, 8)}},
      {"% done", {use(Simple, "done", {}, 0, 0, 0, 6)}},
      {"%\nfoo", {use(Simple, "foo", {}, 0, 0, 1, 3)}},
      {"%x%y", {use(Simple, "x", {}, 0, 0, 0, 2), use(Simple, "y", {}, 0, 2, 0, 4)}},
      {"100% done %{x}", {use(Simple, "done", {}, 0, 3, 0, 9), use(Braced, "x", {}, 0, 10, 0, 14)}},
      {"%{x}", {use(Braced, "x", {}, 0, 0, 0, 4)}},
      {"%{ name }", {use(Braced, "name", {}, 0, 0, 0, 9)}},
      {"%{name }", {use(Braced, "name", {}, 0, 0, 0, 8)}},
      {"%{name  }", {use(Braced, "name", {}, 0, 0, 0, 9)}},
      {"%{x}}", {use(Braced, "x", {}, 0, 0, 0, 4)}},
      {"%{name a b }", {use(Parametric, "name", {"a b "}, 0, 0, 0, 12)}},
      {"%{name\targ}", {use(Parametric, "name", {"arg"}, 0, 0, 0, 11)}},
      {"%{ name   arg}", {use(Parametric, "name", {"arg"}, 0, 0, 0, 14)}},
      {"%{name\n  arg\n}", {use(Parametric, "name", {"arg\n"}, 0, 0, 2, 1)}},
      {"%{x a}%{y}", {use(Parametric, "x", {"a"}, 0, 0, 0, 6), use(Braced, "y", {}, 0, 6, 0, 10)}},
      {"%{?with_x:--enable-x}", {use(IfDefined, "with_x", {"--enable-x"}, 0, 0, 0, 21)}},
      {"%{?with_x:}", {use(IfDefined, "with_x", {""}, 0, 0, 0, 11)}},
      {"%{?with_x}", {use(IfDefined, "with_x", {}, 0, 0, 0, 10)}},
      {"%{!?x}", {use(IfNotDefined, "x", {}, 0, 0, 0, 6)}},
      {"%{?x:%{y}}", {use(IfDefined, "x", {"%{y"}, 0, 0, 0, 9)}},
      {"%{ ? name : value}", {use(IfDefined, "name", {"value"}, 0, 0, 0, 18)}},
      {"%{?x: a }", {use(IfDefined, "x", {"a "}, 0, 0, 0, 9)}},
      {"%{!? x : v }", {use(IfNotDefined, "x", {"v "}, 0, 0, 0, 12)}},
      {"%{?x:a\nb}", {use(IfDefined, "x", {"a\nb"}, 0, 0, 1, 2)}},
      {"%(echo $(date))", {use(Shell, "shell", {"echo $(date"}, 0, 0, 0, 14)}},
      {"%(  ls )", {use(Shell, "shell", {"ls "}, 0, 0, 0, 8)}},
      {"%[1 + 2]", {use(Expr, "expr", {"1 + 2"}, 0, 0, 0, 8)}},
      {"%[ 1+1 ]", {use(Expr, "expr", {"1+1 "}, 0, 0, 0, 8)}},
      {"%%", {}},
      {"%%{x}", {}},
      {"%%%x", {use(Simple, "x", {}, 0, 2, 0, 4)}},
      {"  %{x}", {use(Braced, "x", {}, 0, 2, 0, 6)}},
      {"\t%x", {use(Simple, "x", {}, 0, 1, 0, 3)}},
      {"\n%x", {}},
      {"x\n", {}},
      {"a %{x} b\n c %y", {use(Braced, "x", {}, 0, 2, 0, 6), use(Simple, "y", {}, 1, 3, 1, 5)}},
      {"%{x}\n\n%{y}", {use(Braced, "x", {}, 0, 0, 0, 4), use(Braced, "y", {}, 2, 0, 2, 4)}},
      {"a\n%x", {use(Simple, "x", {}, 8, 0, 8, 2)}, 7},
      {"%x", {use(Simple, "x", {}, 7, 0, 7, 2)}, 7},
      {"a\r\n%x", {use(Simple, "x", {}, 1, 0, 1, 2)}},
      {"a\r%x", {use(Simple, "x", {}, 0, 2, 0, 4)}},
      {"é%{x}", {use(Braced, "x", {}, 0, 1, 0, 5)}},
      {"\xF0\x9F\x98\x80%x", {use(Simple, "x", {}, 0, 1, 0, 3)}},
      {"%{?x:\xD0\xB4\xD0\xB0} %y",
       {use(IfDefined, "x", {"\xD0\xB4\xD0\xB0"}, 0, 0, 0, 8), use(Simple, "y", {}, 0, 9, 0, 11)}},
      // Each byte that starts no well-formed sequence counts as one character.
      {"\xFF\xFE%x", {use(Simple, "x", {}, 0, 2, 0, 4)}},
      {"\xE2\x82%x", {use(Simple, "x", {}, 0, 2, 0, 4)}},
      {"\x80%{?a:\xC3}", {use(IfDefined, "a", {"\xC3"}, 0, 1, 0, 8)}},
  };
  // The trace names the failing row's text, because the table gives no other label.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    EXPECT_EQ(macros::parse(c.line, c.text), c.expected);
  }
}

// Once a '%' begins no valid form, parse keeps only the uses found before it and drops everything
// after. "50% %{x}" yields nothing, and "%x 5% %y" keeps only x. Unclosed openers, empty bodies
// such as "%{}", "%()" or "%[ ]", and a name starting with '-' or '*' each count as such a '%'.
TEST(MacroParser, StopsAtAPercentThatStartsNoForm) {
  const std::vector<Case> cases = {
      {"50% %{x}", {}},
      {"50%", {}},
      {"%", {}},
      {"%* %x", {}},
      {"%{-f} %x", {}},
      {"%{name:value} %x", {}},
      {"%[ ] %x", {}},
      {"%() %x", {}},
      {"%{} %x", {}},
      {"%{x %y", {}},
      {"%{x", {}},
      {"%{?x", {}},
      {"%{?x:abc %y", {}},
      {"%{! ?x} %y", {}},
      {"%{??x} %y", {}},
      {"%(ls %y", {}},
      {"%[1 %y", {}},
      {"%x 5% %y", {use(Simple, "x", {}, 0, 0, 0, 2)}},
      {"%{x}%{", {use(Braced, "x", {}, 0, 0, 0, 4)}},
      {"%{x}%", {use(Braced, "x", {}, 0, 0, 0, 4)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "text: \"" << c.text << "\"");
    EXPECT_EQ(macros::parse(c.line, c.text), c.expected);
  }
}

// scan also gives byte offsets, with the end one past the last byte. 'é' takes two bytes, so
// "%{x}" spans bytes 3 to 7 and "%y" spans 8 to 10.
TEST(MacroParser, ScanReportsByteSpans) {
  const std::vector<macros::Use> uses = macros::scan(0, "é %{x} %y");
  ASSERT_EQ(uses.size(), 2u);
  EXPECT_EQ(uses[0].begin, 3u);
  EXPECT_EQ(uses[0].end, 7u);
  EXPECT_EQ(uses[1].begin, 8u);
  EXPECT_EQ(uses[1].end, 10u);
}

// Adding the text's one newline to UINT32_MAX would wrap to 0; instead the line stays at the
// maximum.
TEST(MacroParser, LineNumbersSaturate) {
  const auto found = macros::parse(UINT32_MAX, "a\n%x");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].range.start.line, UINT32_MAX);
}

// Inputs that a quadratic scan would not finish; correctness is what is asserted.
TEST(MacroParser, HugeInputs) {
  {
    std::string text;
    for (int i = 0; i < 100000; ++i) {
      text += "%{a} ";
    }
    // Each repetition is five characters long, so the last "%{a}" starts at 99999 * 5 = 499995 and
    // ends at 499999.
    const auto found = macros::parse(0, text);
    ASSERT_EQ(found.size(), 100000u);
    EXPECT_EQ(found.back(), use(Braced, "a", {}, 0, 499995, 0, 499999));
  }
  {
    // A use after ten million plain characters must still be found, with its column counted
    // exactly.
    std::string text(10'000'000, 'a');
    text += "%{x}";
    const auto found = macros::parse(0, text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].range.start.character, 10'000'000u);
  }
  // Thousands of openers that are never closed: none starts a complete form, so the whole text
  // yields no use.
  for (std::string_view opener : {"%{", "%{a ", "%{?a:", "%[a", "%(a", "%{!?a:b"}) {
    SCOPED_TRACE(opener);
    std::string text;
    for (int i = 0; i < 5000; ++i) {
      text += opener;
    }
    EXPECT_TRUE(macros::parse(0, text).empty());
  }
  {
    // A single opener whose body runs ten million bytes without closing.
    std::string text = "%{?a:";
    text += std::string(10'000'000, 'b');
    EXPECT_TRUE(macros::parse(0, text).empty());
  }
  {
    // A long run of spaces between plain text and a use must not hide the use.
    std::string text = "x";
    text += std::string(1'000'000, ' ');
    text += "%y";
    EXPECT_EQ(macros::parse(0, text).size(), 1u);
  }
}

} // namespace
} // namespace quillet
