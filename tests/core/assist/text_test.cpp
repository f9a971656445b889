// Tests of the line picking behind hover and definition.
#include <gtest/gtest.h>

#include <string>

#include "assist/text.h"

namespace quillet::assist {
namespace {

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

} // namespace
} // namespace quillet::assist
