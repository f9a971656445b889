#include <gtest/gtest.h>

#include <string>

#include "util/edit.h"
#include "util/utf8.h"

namespace quillet {
namespace {

TEST(ApplyEdits, PositionsCountUtf16UnitsAndClamp) {
  struct Case {
    const char *text;
    std::vector<TextEdit> edits;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"ab\ncd\n", {{{{1, 1}, {1, 2}}, "X"}}, "ab\ncX\n"},
      // The emoji is two UTF-16 units: character 2 is after it.
      {"😀x\n", {{{{0, 2}, {0, 3}}, "y"}}, "😀y\n"},
      {"é😀x", {{{{0, 3}, {0, 3}}, "|"}}, "é😀|x"},
      // Inside a surrogate pair: refused.
      {"😀x\n", {{{{0, 1}, {0, 1}}, "y"}}, std::nullopt},
      // Past the end of a line or of the text clamps.
      {"ab\ncd", {{{{0, 99}, {0, 99}}, "!"}}, "ab!\ncd"},
      {"ab\n", {{{{0, 0}, {4294967295u, 0}}, "new\n"}}, "new\n"},
      // Several edits refer to the original text, in any order.
      {"a b c\n", {{{{0, 4}, {0, 5}}, "C"}, {{{0, 0}, {0, 1}}, "A"}}, "A b C\n"},
      // Overlapping edits are refused.
      {"abcdef", {{{{0, 0}, {0, 3}}, "x"}, {{{0, 2}, {0, 4}}, "y"}}, std::nullopt},
      // Each byte of a sequence that is not well-formed UTF-8 is one unit.
      {"\xe0\x80\x80x\n", {{{{0, 3}, {0, 4}}, "y"}}, "\xe0\x80\x80y\n"},
      {"\xed\xa0\x80:\xf8\x80\x80!",
       {{{{0, 3}, {0, 4}}, "="}, {{{0, 7}, {0, 8}}, "?"}},
       "\xed\xa0\x80=\xf8\x80\x80?"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(apply_edits(c.text, c.edits), c.expected);
  }
}

TEST(Utf16ToCodePoints, CountsCharacters) {
  EXPECT_EQ(utf16_to_code_points("abc", 2), 2u);
  EXPECT_EQ(utf16_to_code_points("😀abc", 3), 2u);
  EXPECT_EQ(utf16_to_code_points("😀abc", 1), 1u);
  EXPECT_EQ(utf16_to_code_points("ab", 10), 2u);
  EXPECT_EQ(utf16_to_code_points("\xff\xfe", 1), 1u);
  EXPECT_EQ(utf16_to_code_points("\xf4\x90\x80\x80x", 2), 2u);
  EXPECT_EQ(utf16_to_code_points("\xf0\x80\x80\x80x", 5), 5u);
}

// Positions come from the analysis, which counts UTF-16 units with the shared decoder; every
// character start it reports must map back to the same byte, valid UTF-8 or not.
TEST(ByteOffset, InvertsTheAnalysisColumns) {
  const std::string lines[] = {
      "Name: \u00e9\u20ac\U0001F600 x",
      "\xe0\x80\x80Name: x",         // overlong
      "\xed\xa0\x80\xed\xbf\xbf y",  // surrogates
      "\xf4\x90\x80\x80 \xf5\xbf z", // beyond U+10FFFF, bytes that lead nothing
      "\xf0\x9f\x98 \xc2 \x80\xbf",  // truncated and stray
  };
  for (const std::string &line : lines) {
    const std::string text = "first\n" + line + "\nlast";
    for (std::size_t at = 0; at <= line.size();
         at += at < line.size() ? utf8::char_len(line, at) : 1) {
      SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(line) << " byte " << at);
      const auto units = static_cast<std::uint32_t>(utf8::utf16_length(line.substr(0, at)));
      EXPECT_EQ(byte_offset(text, Position{1, units}), std::optional<std::size_t>(6 + at));
      EXPECT_EQ(utf16_to_code_points(line, units), utf8::count_chars(line.substr(0, at)));
    }
  }
}

} // namespace
} // namespace quillet
