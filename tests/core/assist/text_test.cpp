// Tests of the line and character helpers behind hover and definition.
#include <gtest/gtest.h>

#include <string>

#include "assist/text.h"

namespace quillet::assist {
namespace {

TEST(AssistText, ByteOfUtf16) {
  struct Case {
    std::string line;
    std::uint32_t units;
    std::size_t expected;
  };
  const Case cases[] = {
      {"abc", 0, 0},
      {"abc", 2, 2},
      {"abc", 3, 3},
      {"abc", 4000000000U, 3},
      {"", 5, 0},
      {"я!", 1, 2},          // two bytes, one unit
      {"€x", 1, 3},          // three bytes, one unit
      {"😀x", 2, 4},         // four bytes, two units
      {"😀x", 1, 4},         // inside the surrogate pair: rounds up past the character
      {"😀x", 3, 5},
      {"\xff\xfex", 2, 2},   // one unit per bad byte
      {"\xe2\x82x", 2, 2},   // truncated sequence
      {"\xf0\x9f\x98", 3, 3},
      {"\xc0\xaf!", 2, 2},   // overlong encoding
      {"\xf4\x90\x80\x80!", 4, 4}, // beyond U+10FFFF
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << " @" << c.units);
    EXPECT_EQ(byte_of_utf16(c.line, c.units), c.expected);
  }
}

TEST(AssistText, LineAt) {
  const std::string text = "a\r\nb\n\r\n\rc\r";
  EXPECT_EQ(line_at(text, 0), "a");
  EXPECT_EQ(line_at(text, 1), "b");
  EXPECT_EQ(line_at(text, 2), "");
  EXPECT_EQ(line_at(text, 3), "\rc\r");
  EXPECT_EQ(line_at(text, 4), std::nullopt);
  EXPECT_EQ(line_at("x\n", 1), "");
  EXPECT_EQ(line_at("x\n", 2), std::nullopt);
  EXPECT_EQ(line_at("", 0), "");
}

TEST(AssistText, Trim) {
  EXPECT_EQ(trim(" \t\u00A0a b\u3000\n"), "a b");
  EXPECT_EQ(trim("\u200Ba\u200B"), "\u200Ba\u200B");
  EXPECT_EQ(trim("a\x80 "), "a\x80");
  EXPECT_EQ(trim("\xe3\x80 "), "\xe3\x80");
  EXPECT_EQ(trim("   "), "");
}

} // namespace
} // namespace quillet::assist
