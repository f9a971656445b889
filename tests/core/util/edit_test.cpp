#include <gtest/gtest.h>

#include <string>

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

} // namespace
} // namespace quillet
