// Statement splitting: joining by brackets and backslashes, kinds from parse, dropped tails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "corpus_files.h"
#include "files.h"
#include "model/status/parser/balance.h"
#include "model/status/status.h"
#include "util/utf8.h"

namespace quillet {
namespace {

using K = StatementKind;

/// A statement's text and kind.
struct Piece {
  std::string text;
  K kind = K::Plain;
  friend bool operator==(const Piece &, const Piece &) = default;
  // Lets gtest print a Piece as its escaped text, with the kind as a number.
  friend void PrintTo(const Piece &piece, std::ostream *out) {
    *out << ::testing::PrintToString(piece.text) << " kind " << static_cast<int>(piece.kind);
  }
};

// Runs the full analysis, so the kinds are those after recognition. Each statement comes back as
// the slice of the stored text that it covers.
std::vector<Piece> split(std::string text) {
  Status status = Status::make_default();
  status.update("file:///t.spec", std::move(text));
  std::vector<Piece> pieces;
  for (const Statement &statement : status.dynamic.statements) {
    pieces.push_back(Piece{std::string(statement.text(status.dynamic.file.text)), statement.kind});
  }
  return pieces;
}

// Texts chosen so that no line pattern takes them: the kinds are those that splitting gives.
TEST(Split, JoinsAndClassifiesStatements) {
  // what labels the trace. Splitting alone gives Empty when every character is white space
  // (Unicode blanks and a lone carriage return included), Comment when the first non-blank
  // character is "#", and Plain otherwise.
  struct Case {
    const char *what;
    std::string text;
    std::vector<Piece> expected;
  };
  // Brackets of all three kinds join lines until they are closed, and a closer that does not match
  // the top or meets an empty stack is ignored. A backslash run skips the one character after it,
  // a whole multibyte character included, so "\\(" opens nothing. A final non-blank backslash
  // joins the next line even when blanks follow it. Text still open at the end is dropped: "a\nb
  // \\\n" yields only "a\n".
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

/// The splitting rules applied one character at a time, every character through the balance:
/// the plain form of what the splitter does with its shortcuts over runs of characters.
std::vector<Piece> split_character_by_character(std::string_view text) {
  std::vector<Piece> statements;
  // Every character passes through the balance, comments included, so a bracket opened in a
  // comment also holds lines together.
  Balance balance;
  std::string pending;
  // blank holds while the pending statement has only white space. first and last are its first and
  // last non-blank characters: the first decides Comment, the last decides a backslash
  // continuation.
  bool blank = true;
  char32_t first = 0;
  char32_t last = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Works one line at a time: end lies one past the line feed, or at the text end for a last
    // line without one.
    const std::size_t feed = text.find('\n', pos);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    for (std::size_t at = pos; at < end;) {
      // Walks decoded characters, d.size bytes at a time, so a multibyte character reaches the
      // balance as one code point.
      const utf8::Decoded d = utf8::decode(text, at);
      balance.push(d.value);
      if (!utf8::is_white_space(d.value)) {
        if (blank) {
          first = d.value;
          blank = false;
        }
        last = d.value;
      }
      at += d.size;
    }
    pending.append(text.substr(pos, end - pos));
    pos = end;
    const bool continues = !blank && last == U'\\';
    // A statement ends only when no bracket is open and there is no continuation; otherwise its
    // lines stay pending. Whatever is still pending when the text runs out is never pushed.
    if (balance.brackets.empty() && !continues) {
      // "  # note\n" is a Comment from its first non-blank "#", each line of "\n \t\n" is Empty,
      // and "a # note\n" is Plain.
      const K kind = blank ? K::Empty : first == U'#' ? K::Comment : K::Plain;
      statements.push_back(Piece{pending, kind});
      pending.clear();
      blank = true;
      first = last = 0;
    }
  }
  return statements;
}

/// The splitter against the character-by-character rules: the same statements, and the kinds
/// of splitting wherever the recognizer left them (it only ever reclassifies plain ones).
void expect_split_as_characters_say(const std::string &text) {
  {
    // Each statement knows the line it starts on: the line feeds before it.
    Status status = Status::make_default();
    // Each statement's line must equal the number of line feeds before its first byte.
    status.update("file:///t.spec", text);
    for (const Statement &statement : status.dynamic.statements) {
      const auto before = std::count(
          text.begin(), text.begin() + static_cast<std::ptrdiff_t>(statement.begin), '\n');
      ASSERT_EQ(statement.line, static_cast<std::uint32_t>(before))
          << "at byte " << statement.begin;
    }
  }
  const std::vector<Piece> expected = split_character_by_character(text);
  const std::vector<Piece> actual = split(text);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("statement " + std::to_string(i));
    ASSERT_EQ(actual[i].text, expected[i].text);
    const K kind = actual[i].kind;
    // Recognition only turns Plain statements into Tag, Section, Directive or Condition, so those
    // must be Plain by the character rules. The three splitting kinds must agree exactly.
    if (kind == K::Empty || kind == K::Plain || kind == K::Comment) {
      EXPECT_EQ(kind, expected[i].kind);
    } else {
      EXPECT_EQ(expected[i].kind, K::Plain);
    }
  }
}

TEST(Split, CorpusFilesSplitAsCharacterByCharacter) {
  for (const std::filesystem::path &path : corpus::spec_files()) {
    SCOPED_TRACE(path.filename().string());
    expect_split_as_characters_say(testing::read_file(path));
  }
}

// Random texts of the characters that matter to the splitter, long enough that every kind of
// character falls on every position of the blocks that the splitter reads at once.
TEST(Split, GeneratedTextsSplitAsCharacterByCharacter) {
  // The pieces cover white space, brackets, backslashes alone and before a line feed, control
  // bytes, multibyte characters, invalid and incomplete byte sequences, and long runs. "\n" is
  // listed twice, so it is picked twice as often.
  const std::vector<std::string> pieces = {"a",
                                           "Name",
                                           "%",
                                           "#",
                                           " ",
                                           "\t",
                                           "\r",
                                           "\n",
                                           "\n",
                                           "(",
                                           ")",
                                           "[",
                                           "]",
                                           "{",
                                           "}",
                                           "\\",
                                           "\\\n",
                                           "\x7f",
                                           "|",
                                           "\x1a",
                                           "\u00e9",
                                           "\u00a0",
                                           "\u3000",
                                           "\xff",
                                           "\xc3",
                                           "\xe2\x80",
                                           "\U0001F600",
                                           "\x0b",
                                           ";",
                                           "0123456789",
                                           "                "};
  // The fixed seed gives the same 3000 texts on every run, each 1 to 120 pieces long.
  std::mt19937 random(16);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 120);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      text += pieces[pick(random)];
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    expect_split_as_characters_say(text);
  }
}

TEST(Balance, SkipsTheCharacterAfterABackslashRun) {
  Balance balance;
  // U"\\\\\\(" is three backslashes and a paren; the run skips the paren, so no bracket is left
  // open.
  for (const char32_t ch : std::u32string(U"\\\\\\(")) {
    balance.push(ch);
  }
  EXPECT_TRUE(balance.brackets.empty());
  // "(" and "{" open normally. The ")" is then ignored, "}" closes "{", and the last ")" closes
  // "(".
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
