// Tests of the line index behind hover and definition.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "util/lines.h"

namespace quillet {
namespace {

TEST(LineIndex, Lines) {
  struct Case {
    std::string text;
    std::uint32_t line;
    std::optional<std::string_view> expected;
  };
  const Case cases[] = {
      {"a\r\nb\n\r\n\rc\r", 0, "a"},
      {"a\r\nb\n\r\n\rc\r", 1, "b"},
      {"a\r\nb\n\r\n\rc\r", 2, ""},
      {"a\r\nb\n\r\n\rc\r", 3, "\rc\r"},
      {"a\r\nb\n\r\n\rc\r", 4, std::nullopt},
      {"x\n", 1, ""},
      {"x\n", 2, std::nullopt},
      {"", 0, ""},
      {"", 1, std::nullopt},
      {"\n\n", 2, ""},
      {"one\ntwo", 1, "two"},
      {"one\ntwo", 4'000'000'000U, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" line " << c.line);
    EXPECT_EQ(LineIndex(c.text).line(c.text, c.line), c.expected);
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

} // namespace
} // namespace quillet
