// Statement splitting: joining by brackets and backslashes, kinds from parse, dropped tails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/status/parser/balance.h"
#include "model/status/status.h"

namespace quillet {
namespace {

using K = StatementKind;

std::vector<Statement> split(std::string text) {
  Status status = Status::make_default();
  status.update("file:///t.spec", std::move(text));
  return status.dynamic.statements;
}

// Texts chosen so that no line pattern takes them: the kinds are those that splitting gives.
TEST(Split, JoinsAndClassifiesStatements) {
  struct Case {
    const char *what;
    std::string text;
    std::vector<Statement> expected;
  };
  const std::vector<Case> cases = {
      {"empty text", "", {}},
      {"one line without feed", "echo a", {{"echo a", K::Plain}}},
      {"final feed makes no empty line", "echo a\n", {{"echo a\n", K::Plain}}},
      {"blank lines", "\n \t\n", {{"\n", K::Empty}, {" \t\n", K::Empty}}},
      {"unicode blanks are blank", "\u00a0\u3000\n", {{"\u00a0\u3000\n", K::Empty}}},
      {"comment after blanks", "  # note\n", {{"  # note\n", K::Comment}}},
      {"hash later is no comment", "a # note\n", {{"a # note\n", K::Plain}}},
      {"lone carriage return is blank", "\r", {{"\r", K::Empty}}},
      {"carriage return stays",
       "echo a\r\necho b\r\n",
       {{"echo a\r\n", K::Plain}, {"echo b\r\n", K::Plain}}},
      {"open paren joins lines",
       "echo (a\nb)\nc\n",
       {{"echo (a\nb)\n", K::Plain}, {"c\n", K::Plain}}},
      {"brace and bracket join", "x %{a\n[b\n]}\n", {{"x %{a\n[b\n]}\n", K::Plain}}},
      {"backslash continues",
       "echo a \\\n  b\nc\n",
       {{"echo a \\\n  b\n", K::Plain}, {"c\n", K::Plain}}},
      {"backslash before trailing blanks continues",
       "echo \\  \t\nb\n",
       {{"echo \\  \t\nb\n", K::Plain}}},
      {"escaped paren opens nothing",
       "echo \\(\nb\n",
       {{"echo \\(\n", K::Plain}, {"b\n", K::Plain}}},
      {"double backslash still skips the paren",
       "echo \\\\(\nb\n",
       {{"echo \\\\(\n", K::Plain}, {"b\n", K::Plain}}},
      {"escaped closer does not close",
       "echo (a\\)\nb)\nc\n",
       {{"echo (a\\)\nb)\n", K::Plain}, {"c\n", K::Plain}}},
      {"mismatched closer ignored",
       "echo (]\n)\nc\n",
       {{"echo (]\n)\n", K::Plain}, {"c\n", K::Plain}}},
      {"closer on empty stack ignored",
       "echo )\n(\n)\n",
       {{"echo )\n", K::Plain}, {"(\n)\n", K::Plain}}},
      {"comment swallows until closed",
       "# see (below\nx\ny)\nz\n",
       {{"# see (below\nx\ny)\n", K::Comment}, {"z\n", K::Plain}}},
      {"unclosed bracket dropped at end", "a\n# see (below\nx\n", {{"a\n", K::Plain}}},
      {"trailing backslash dropped at end", "a\nb \\\n", {{"a\n", K::Plain}}},
      {"blank line inside brackets kept", "echo (\n\n)\n", {{"echo (\n\n)\n", K::Plain}}},
      {"blank first line of joined statement", "(\n#x)\n", {{"(\n#x)\n", K::Plain}}},
      {"comment continued by backslash", "# a \\\nb\n", {{"# a \\\nb\n", K::Comment}}},
      {"invalid bytes are characters", "\xff(\xfe\n)\n", {{"\xff(\xfe\n)\n", K::Plain}}},
      {"backslash skips a whole multibyte character",
       "\\\u00e9(\nb)\n",
       {{"\\\u00e9(\nb)\n", K::Plain}}},
      {"backslash skips only the first of a word",
       "\\ab(\nc)\nd\n",
       {{"\\ab(\nc)\n", K::Plain}, {"d\n", K::Plain}}},
      {"backslash skips a blank, not the paren after it",
       "\\ (\nc)\nd\n",
       {{"\\ (\nc)\n", K::Plain}, {"d\n", K::Plain}}},
      {"backslash ending a word skips the paren",
       "ab\\(\nc\n",
       {{"ab\\(\n", K::Plain}, {"c\n", K::Plain}}},
      {"paren after a multibyte character opens",
       "ab\u00e9(\nc)\nd\n",
       {{"ab\u00e9(\nc)\n", K::Plain}, {"d\n", K::Plain}}},
      {"backslash before unicode blanks continues",
       "a \\\u00a0\u3000\nb\n",
       {{"a \\\u00a0\u3000\nb\n", K::Plain}}},
      {"comment mark after unicode blanks", "\u3000# x\n", {{"\u3000# x\n", K::Comment}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(split(c.text), c.expected);
  }
}

TEST(Balance, SkipsTheCharacterAfterABackslashRun) {
  Balance balance;
  for (const char32_t ch : std::u32string(U"\\\\\\(")) {
    balance.push(ch);
  }
  EXPECT_TRUE(balance.brackets.empty());
  balance.push(U'(');
  balance.push(U'{');
  balance.push(U')'); // does not match the top
  EXPECT_EQ(balance.brackets, (std::vector<char>{'(', '{'}));
  balance.push(U'}');
  balance.push(U')');
  EXPECT_TRUE(balance.brackets.empty());
}

} // namespace
} // namespace quillet
