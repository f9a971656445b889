#include <gtest/gtest.h>

#include "util/edit.h"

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
}

} // namespace
} // namespace quillet
