// The missing-arguments diagnostic and the replacement of one macro use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/diagnostic/messages.h"
#include "print.h"

namespace quillet {
namespace {

TEST(Messages, DeficiencyArguments) {
  const Range range{{3, 8}, {3, 11}};
  EXPECT_EQ(macros_deficiency_arguments("%define", range),
            (Diagnostic{range, Severity::Error,
                        "\xD0\x9D\xD0\xB5\xD0\xB4\xD0\xBE\xD1\x81\xD1\x82\xD0\xB0\xD1\x82\xD0\xBE"
                        "\xD1\x87\xD0\xBD\xD0\xBE \xD0\xB0\xD1\x80\xD0\xB3\xD1\x83\xD0\xBC\xD0\xB0"
                        "\xD0\xB5\xD0\xBD\xD1\x82\xD0\xBE\xD0\xB2 \xD0\xB2 \xD0\xBC\xD0\xB0\xD0\xBA"
                        "\xD1\x80\xD0\xBE\xD1\x81\xD0\xB5: '%define'",
                        SharedText(), FindingKind::MissingArguments, false}));
  EXPECT_EQ(macros_deficiency_arguments("%global x", range).message,
            "Недостаточно аргумаентов в макросе: '%global x'");
}

TEST(Messages, ReplaceMacro) {
  struct Case {
    std::string text;
    std::uint32_t start;
    std::uint32_t end;
    std::string value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a%{foo}b", 1, 7, "  x ", "axb"},
      {"%x", 0, 2, "v", "v"},
      {"é%{x}!", 1, 5, "v", "év!"},
      {"\xF0\x9F\x98\x80%x.", 1, 3, "v", "\xF0\x9F\x98\x80v."},
      {"ab%x", 2, 4, "\xC2\xA0v\xE3\x80\x80\n", "abv"},
      {"ab%x", 2, 4, "", "ab"},
      {"ab%x", 2, 4, " \t ", "ab"},
      // Positions at or past the end stand for the end.
      {"ab%x", 2, 99, "v", "abv"},
      {"ab", 7, 9, "v", "abv"},
      {"", 0, 3, "v", "v"},
      // An end before the start inserts at the start.
      {"abcd", 3, 1, "v", "abcvd"},
      // Each stray byte is one character.
      {"\xFF\xFE%x", 2, 4, "v", "\xFF\xFEv"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Type use{"x", {}, Range{{0, c.start}, {0, c.end}}, MacroKind::Simple};
    EXPECT_EQ(replace_macro(c.text, use, c.value), c.expected);
  }
}

} // namespace
} // namespace quillet
