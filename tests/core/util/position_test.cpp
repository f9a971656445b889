// Tests of the position module: UTF-16 lengths and walks, lines, and the conversions between
// byte offsets and positions, over non-BMP text, invalid UTF-8, CRLF line ends and positions
// past the end of a line or of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "util/position.h"

namespace quillet {
namespace {

constexpr std::size_t npos = std::string_view::npos;

TEST(Utf16, Counts) {
  struct Case {
    std::string text;
    std::size_t units;
    std::size_t chars;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"\u00e9\u20ac", 2, 2},
      {"\U0001F600x", 3, 2},
      {"\xff\xfe", 2, 2},
      {"\xf4\x90\x80\x80", 4, 4}, // four invalid bytes, not one supplementary character
      {"\xe0\x80\x80", 3, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(utf16_length(c.text), c.units);
    EXPECT_EQ(utf8::count_chars(c.text), c.chars);
    EXPECT_EQ(walk_utf16(c.text, c.units).bytes, c.text.size());
  }
}

TEST(Utf16, WalkStopsAfterWholeCharacters) {
  struct Case {
    std::string line;
    std::uint32_t units;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"abc", 0, 0},
      {"abc", 2, 2},
      {"abc", 3, 3},
      {"abc", 4000000000U, 3},
      {"", 5, 0},
      {"я!", 1, 2}, // two bytes, one unit
      {"€x", 1, 3}, // three bytes, one unit
      {"😀x", 2, 4}, // four bytes, two units
      {"😀x", 1, 4}, // inside the surrogate pair: rounds up past the character
      {"😀x", 3, 5},
      {"\xff\xfex", 2, 2}, // one unit per bad byte
      {"\xe2\x82x", 2, 2}, // truncated sequence
      {"\xf0\x9f\x98", 3, 3},
      {"\xc0\xaf!", 2, 2},         // overlong encoding
      {"\xf4\x90\x80\x80!", 4, 4}, // beyond U+10FFFF
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.line << " @" << c.units);
    EXPECT_EQ(walk_utf16(c.line, c.units).bytes, c.bytes);
  }
}

TEST(Utf16, WalkTellsWhereItStopped) {
  // Units beyond the request show a stop inside a surrogate pair, fewer show the end.
  const Utf16Walk inside = walk_utf16("a\U0001F600b", 2);
  EXPECT_EQ(inside.bytes, 5U);
  EXPECT_EQ(inside.units, 3U);
  EXPECT_EQ(inside.chars, 2U);
  const Utf16Walk past = walk_utf16("a\u00e9", 9);
  EXPECT_EQ(past.bytes, 3U);
  EXPECT_EQ(past.units, 2U);
  EXPECT_EQ(past.chars, 2U);
}

TEST(CodePointOffset, CountsCodePointsAndClamps) {
  const std::string text = "\u00e9\xff\U0001F600z";
  const std::size_t expected[] = {0, 2, 3, 7, 8, 8, 8};
  for (std::size_t index = 0; index < std::size(expected); ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(code_point_offset(text, index), expected[index]);
  }
  EXPECT_EQ(code_point_offset("", 3), 0U);
}

TEST(LineAt, CutsAtTheLineFeedAndDropsOneCarriageReturnBeforeIt) {
  struct Case {
    std::string text;
    std::size_t start;
    std::string_view line;
    std::size_t next;
  };
  const Case cases[] = {
      {"", 0, "", npos},        {"a\r\nb", 0, "a", 3},
      {"a\r\nb", 3, "b", npos}, {"a\r\n", 3, "", npos},
      {"\r\n", 0, "", 2},       {"\r\r\n", 0, "\r", 3},
      {"a\r", 0, "a\r", npos}, // no line feed: the carriage return stays
      {"\rx\n", 0, "\rx", 3},   {"\U0001F600\xff\n", 0, "\U0001F600\xff", 6},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.text) << " @" << c.start);
    const Line line = line_at(c.text, c.start);
    EXPECT_EQ(line.text, c.line);
    EXPECT_EQ(line.next, c.next);
    EXPECT_EQ(next_line(c.text, c.start), c.next == npos ? c.text.size() : c.next);
  }
}

TEST(EndLine, AddsTheLineFeedsAndSaturates) {
  EXPECT_EQ(end_line(0, ""), 0U);
  EXPECT_EQ(end_line(3, "a\r\nb\n"), 5U);
  EXPECT_EQ(end_line(3, "\r\r"), 3U);
  EXPECT_EQ(end_line(UINT32_MAX - 1, "\n\n\n"), UINT32_MAX);
  EXPECT_EQ(saturate_u32(std::uint64_t{UINT32_MAX} + 1), UINT32_MAX);
  EXPECT_EQ(saturate_u32(UINT32_MAX), UINT32_MAX);
}

// Line feeds at every position of the sixteen-byte blocks, and bytes that only look alike.
TEST(ForEachLineFeed, FindsEveryLineFeedInOrderAndStopsWhenAsked) {
  std::mt19937 random(5);
  const std::string pieces[] = {"\n", "a", "\r", "\x8a", "\xff", "\n\n", "\x0b", "\U0001F600"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 60);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      text += pieces[pick(random)];
    }
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        expected.push_back(i);
      }
    }
    std::vector<std::size_t> found;
    for_each_line_feed(text, [&](std::size_t feed) {
      found.push_back(feed);
      return true;
    });
    ASSERT_EQ(found, expected) << ::testing::PrintToString(text);
    // Stopping after the k-th feed visits exactly the first k.
    const std::size_t k = expected.size() / 2 + 1;
    std::size_t visits = 0;
    for_each_line_feed(text, [&](std::size_t) { return ++visits < k; });
    EXPECT_EQ(visits, std::min(k, expected.size()));
  }
}

TEST(LineIndex, Lines) {
  struct Case {
    std::string text;
    std::uint32_t line;
    std::optional<std::string_view> expected;
    std::optional<std::string_view> kept; // with the carriage return before the line feed
  };
  const Case cases[] = {
      {"a\r\nb\n\r\n\rc\r", 0, "a", "a\r"},
      {"a\r\nb\n\r\n\rc\r", 1, "b", "b"},
      {"a\r\nb\n\r\n\rc\r", 2, "", "\r"},
      {"a\r\nb\n\r\n\rc\r", 3, "\rc\r", "\rc\r"},
      {"a\r\nb\n\r\n\rc\r", 4, std::nullopt, std::nullopt},
      {"x\n", 1, "", ""},
      {"x\n", 2, std::nullopt, std::nullopt},
      {"", 0, "", ""},
      {"", 1, std::nullopt, std::nullopt},
      {"\n\n", 2, "", ""},
      {"one\ntwo", 1, "two", "two"},
      {"one\ntwo", 4'000'000'000U, std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" line " << c.line);
    const LineIndex index(c.text);
    EXPECT_EQ(index.line(c.text, c.line), c.expected);
    EXPECT_EQ(index.line(c.text, c.line, CarriageReturn::Kept), c.kept);
  }
}

TEST(LineIndex, EveryLineOfALongText) {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    text += std::string(static_cast<std::size_t>(i % 7), 'x') + std::to_string(i) + "\n";
  }
  const LineIndex index(text);
  std::size_t start = 0;
  for (std::uint32_t line = 0; line < 1000; ++line) {
    const std::size_t feed = text.find('\n', start);
    ASSERT_EQ(index.line(text, line), std::string_view(text).substr(start, feed - start));
    start = feed + 1;
  }
  EXPECT_EQ(index.line(text, 1000), "");
  EXPECT_EQ(index.line(text, 1001), std::nullopt);
}

TEST(LineCursor, ReadsLinesForwardAndStartsOverForAnEarlierOne) {
  const std::string text = "zero\r\none\n\ntwo\r";
  LineCursor lines(text);
  EXPECT_EQ(lines.line(0), "zero");
  EXPECT_EQ(lines.line(1), "one");
  EXPECT_EQ(lines.line(3), "two\r");
  EXPECT_EQ(lines.line(2), "");
  EXPECT_EQ(lines.line(4), std::nullopt);
  EXPECT_EQ(lines.line(0), "zero");
  LineCursor empty("");
  EXPECT_EQ(empty.line(0), "");
  EXPECT_EQ(empty.line(1), std::nullopt);
}

TEST(PositionToOffset, CountsUtf16UnitsAndClamps) {
  struct Case {
    std::string text;
    Position position;
    std::optional<std::size_t> offset;
  };
  const Case cases[] = {
      {"", {0, 0}, 0},
      {"", {0, 5}, 0},
      {"", {3, 0}, 0},
      {"ab\ncd", {1, 1}, 4},
      {"ab\ncd", {1, 9}, 5}, // past the end of a line without line feed
      {"ab\ncd", {0, 9}, 2}, // past the end of a line: before its line feed
      {"ab\ncd", {7, 1}, 5}, // past the last line: the end of the text
      {"ab\n", {1, 0}, 3},   // the empty line after a final line feed
      {"ab\n", {2, 0}, 3},
      {"ab\r\ncd", {0, 2}, 2}, // the carriage return is a character of the line
      {"ab\r\ncd", {0, 3}, 3},
      {"ab\r\ncd", {0, 9}, 3},
      {"ab\r\ncd", {1, 0}, 4},
      {"\U0001F600x", {0, 2}, 4},            // two units for a character outside the BMP
      {"\U0001F600x", {0, 1}, std::nullopt}, // inside its surrogate pair
      {"\U0001F600x", {0, 3}, 5},
      {"\u00e9\u20ac|", {0, 2}, 5},
      {"\xff\xfe|", {0, 2}, 2},     // one unit per invalid byte
      {"\xf0\x9f\x98|", {0, 3}, 3}, // a truncated sequence is three invalid bytes
      {"x\n\xf4\x90\x80\x80|", {1, 4}, 6},
      {"ab", {UINT32_MAX, UINT32_MAX}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.text) << " " << c.position.line
                                      << ":" << c.position.character);
    EXPECT_EQ(position_to_offset(c.text, c.position), c.offset);
    EXPECT_EQ(LineIndex(c.text).offset(c.text, c.position), c.offset);
  }
}

TEST(OffsetToPosition, CountsLineFeedsAndUtf16Units) {
  struct Case {
    std::string text;
    std::size_t offset;
    std::uint32_t first;
    Position position;
  };
  const Case cases[] = {
      {"", 0, 0, {0, 0}},
      {"", 7, 2, {2, 0}},
      {"ab\ncd", 1, 0, {0, 1}},
      {"ab\ncd", 2, 0, {0, 2}},
      {"ab\ncd", 3, 0, {1, 0}},
      {"ab\ncd", 99, 0, {1, 2}}, // past the end: the end of the text
      {"ab\ncd", 4, 10, {11, 1}},
      {"ab\r\ncd", 3, 0, {0, 3}}, // the carriage return counts as a character
      {"ab\r\ncd", 4, 0, {1, 0}},
      {"\U0001F600x\n\U0001F600y", 5, 0, {0, 3}},
      {"\U0001F600x\n\U0001F600y", 10, 0, {1, 2}},
      {"\u00e9\u20ac", 5, 0, {0, 2}},
      {"\xff\xe2\x82x", 4, 0, {0, 4}},
      {"\xf4\x90\x80\x80", 4, 0, {0, 4}},
      {"a\nb", 2, UINT32_MAX, {UINT32_MAX, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.text) << " @" << c.offset);
    EXPECT_EQ(offset_to_position(c.text, c.offset, c.first), c.position);
  }
}

// Every offset where a character or a line starts, and the end, survives the way there and back,
// whatever the bytes.
TEST(OffsetToPosition, PositionToOffsetTakesItBack) {
  const std::string texts[] = {
      "",
      "Name: \u00e9\u20ac\U0001F600 x\r\nSummary:\t\xff\xfe\n\n%{\xf0\x9f\x98}",
      "\xe0\x80\x80\r\n\xed\xa0\x80 \xf5\xbf\n",
      "\U0001F600\U0001F600\nlast line without feed \U0001F600",
  };
  for (const std::string &text : texts) {
    const LineIndex index(text);
    for (std::size_t at = 0; at <= text.size();
         at += at < text.size() ? utf8::char_len(text, at) : 1) {
      SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(text) << " byte " << at);
      const Position position = offset_to_position(text, at);
      EXPECT_EQ(position_to_offset(text, position), at);
      EXPECT_EQ(index.offset(text, position), at);
    }
  }
}

TEST(LineOffset, RoundsUpInsideACharacterAndClampsToTheLine) {
  EXPECT_EQ(line_offset("a\U0001F600b", 2), 5U);
  EXPECT_EQ(line_offset("a\U0001F600b", 3), 5U);
  EXPECT_EQ(line_offset("a\U0001F600b", 4), 6U);
  EXPECT_EQ(line_offset("a\U0001F600b", 40), 6U);
  EXPECT_EQ(line_offset("", 1), 0U);
}

TEST(CodePointCursor, CountsCodePointsAndLineFeeds) {
  struct Step {
    std::size_t offset;
    Position position;
  };
  const std::string text = "a\U0001F600\xff\r\n\u00e9%x";
  const std::vector<Step> steps = {
      {0, {3, 0}}, {1, {3, 1}},  {5, {3, 2}},  // the emoji is one code point
      {6, {3, 3}},                             // the invalid byte
      {7, {3, 4}},                             // the carriage return is a character
      {8, {4, 0}}, {10, {4, 1}}, {99, {4, 3}}, // past the end: the end of the text
      {2, {4, 3}},                             // an earlier offset: the last position
  };
  CodePointCursor cursor(text, 3);
  for (const Step &step : steps) {
    SCOPED_TRACE(step.offset);
    EXPECT_EQ(cursor.advance_to(step.offset), step.position);
  }
  CodePointCursor high("\n\nx", UINT32_MAX - 1);
  EXPECT_EQ(high.advance_to(3), (Position{UINT32_MAX, 1}));
}

TEST(Utf16ToCodePoints, CountsCharacters) {
  EXPECT_EQ(utf16_to_code_points("abc", 2), 2u);
  EXPECT_EQ(utf16_to_code_points("😀abc", 3), 2u);
  EXPECT_EQ(utf16_to_code_points("😀abc", 1), 1u);
  EXPECT_EQ(utf16_to_code_points("ab", 10), 2u);
  EXPECT_EQ(utf16_to_code_points("ab\r", 9), 3u);
  EXPECT_EQ(utf16_to_code_points("", 4), 0u);
  EXPECT_EQ(utf16_to_code_points("\xff\xfe", 1), 1u);
  EXPECT_EQ(utf16_to_code_points("\xf4\x90\x80\x80x", 2), 2u);
  EXPECT_EQ(utf16_to_code_points("\xf0\x80\x80\x80x", 5), 5u);
}

// Positions come from the analysis, which counts UTF-16 units with the shared decoder; every
// character start it reports must map back to the same byte, valid UTF-8 or not.
TEST(PositionToOffset, InvertsTheAnalysisColumns) {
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
      const auto units = static_cast<std::uint32_t>(utf16_length(line.substr(0, at)));
      EXPECT_EQ(position_to_offset(text, Position{1, units}), std::optional<std::size_t>(6 + at));
      EXPECT_EQ(utf16_to_code_points(line, units), utf8::count_chars(line.substr(0, at)));
    }
  }
}

} // namespace
} // namespace quillet
