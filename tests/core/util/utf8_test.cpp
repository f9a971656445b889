// Tests of the UTF-8 toolkit: lenient decoding, white space, trimming, words.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/utf8.h"

namespace quillet::utf8 {
namespace {

TEST(Utf8, DecodeTakesWellFormedSequencesAndOneByteOtherwise) {
  struct Case {
    std::string text;
    char32_t value;
    std::size_t size;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {std::string(1, '\0'), 0, 1},
      {"\u00e9", 0xE9, 2},
      {"\u20ac", 0x20AC, 3},
      {"\U0001F600", 0x1F600, 4},
      {"\U0010FFFF", 0x10FFFF, 4},
      {"\xed\x9f\xbf", 0xD7FF, 3},     // last scalar before the surrogates
      {"\xee\x80\x80", 0xE000, 3},     // first scalar after them
      {"\x80", 0xDC80, 1},             // stray continuation byte
      {"\xff", 0xDCFF, 1},             // never a lead byte
      {"\xc0\xaf", 0xDCC0, 1},         // overlong two-byte form
      {"\xe0\x80\xaf", 0xDCE0, 1},     // overlong three-byte form
      {"\xf0\x80\x80\xaf", 0xDCF0, 1}, // overlong four-byte form
      {"\xed\xa0\x80", 0xDCED, 1},     // surrogate
      {"\xf4\x90\x80\x80", 0xDCF4, 1}, // beyond U+10FFFF
      {"\xf5\x80\x80\x80", 0xDCF5, 1}, // lead byte beyond the range
      {"\xe2\x82", 0xDCE2, 1},         // truncated at the end
      {"\xe2\x82x", 0xDCE2, 1},        // broken by an ASCII byte
      {"\xf0\x9f\x98", 0xDCF0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const Decoded d = decode(c.text, 0);
    EXPECT_EQ(d.value, c.value);
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.invalid(), c.value >= 0xDC00 && c.value <= 0xDCFF);
    EXPECT_EQ(char_len(c.text, 0), c.size);
    EXPECT_EQ(is_valid(c.text.substr(0, c.size)), !d.invalid());
  }
  // Decoding starts at the given byte and never reads past the end of the view.
  const std::string_view text("x\u00e9\xe2\x82\xac", 4);
  EXPECT_EQ(decode(text, 1).value, 0xE9U);
  EXPECT_EQ(decode(text, 3).size, 1U);
}

TEST(Utf8, WhiteSpaceIsTheUnicodeProperty) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                             0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t ch : spaces) {
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    EXPECT_TRUE(is_white_space(ch));
  }
  const char32_t others[] = {0x00,   0x08,   0x0E,   0x1C,   0x1F,   0x21,   0x84,
                             0x86,   0x9F,   0xA1,   0x180E, 0x200B, 0x200C, 0x2027,
                             0x202A, 0x2060, 0xFEFF, 0x3001, 0xDCA0};
  for (const char32_t ch : others) {
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    EXPECT_FALSE(is_white_space(ch));
  }
  // An invalid byte is no white space, even when it equals the low byte of one.
  EXPECT_EQ(space_at("\xa0", 0), 0U);
  EXPECT_EQ(space_at("\xc2\xa0x", 0), 2U);
  EXPECT_EQ(space_at("\xe3\x80\x80", 0), 3U);
  EXPECT_EQ(space_at(" ", 1), 0U);
  EXPECT_EQ(space_before("x\xc2\xa0", 3), 2U);
  EXPECT_EQ(space_before("x\xe3\x80\x80", 4), 3U);
  EXPECT_EQ(space_before("\xa0", 1), 0U);
  EXPECT_EQ(space_before("x\t", 2), 1U);
  EXPECT_EQ(space_before("x\t", 0), 0U);
  EXPECT_EQ(space_before("x\t", 3), 0U);
}

TEST(Utf8, Trim) {
  struct Case {
    std::string text;
    std::string both;
    std::string end;
    std::string start;
  };
  const Case cases[] = {
      {" \t\u00A0a b\u3000\n", "a b", " \t\u00A0a b", "a b\u3000\n"},
      // A zero width space is no white space.
      {"\u200Ba\u200B", "\u200Ba\u200B", "\u200Ba\u200B", "\u200Ba\u200B"},
      {"a\x80 ", "a\x80", "a\x80", "a\x80 "},
      // A truncated wide space is none, nor is the last byte of one alone (octal 240 = 0xA0).
      {"\xe3\x80 ", "\xe3\x80", "\xe3\x80", "\xe3\x80 "},
      {" \xe3\x80 ", "\xe3\x80", " \xe3\x80", "\xe3\x80 "},
      {"\240a\240", "\240a\240", "\240a\240", "\240a\240"},
      {"\xe2\x80\xc2\xa0", "\xe2\x80", "\xe2\x80", "\xe2\x80\xc2\xa0"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"\r\n\u2028x\u2029\u0085", "x", "\r\n\u2028x", "x\u2029\u0085"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(trim(c.text), c.both);
    EXPECT_EQ(trim_end(c.text), c.end);
    EXPECT_EQ(trim_start(c.text), c.start);
    EXPECT_EQ(is_blank(c.text), c.both.empty());
  }
}

TEST(Utf8, SplitWordsAtWhiteSpaceRuns) {
  struct Case {
    std::string text;
    std::vector<std::string_view> words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t ", {}},
      {"one", {"one"}},
      {"  one two\t\tthree ", {"one", "two", "three"}},
      {"a\u00A0b\u3000c", {"a", "b", "c"}},
      {"a\240b", {"a\240b"}}, // a lone 0xA0 byte
      {"\xff \xc0\xaf", {"\xff", "\xc0\xaf"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(split_words(c.text), c.words);
  }
}

TEST(Utf8, CodePointsKeepEveryInvalidByteDistinct) {
  EXPECT_EQ(code_points("a\u00e9\U0001F600"), (std::u32string{U'a', 0xE9, 0x1F600}));
  EXPECT_EQ(code_points("\xfe\xff\xef\xbf\xbd"), (std::u32string{0xDCFE, 0xDCFF, 0xFFFD}));
}

} // namespace
} // namespace quillet::utf8
