// The missing-arguments diagnostic.
#include <gtest/gtest.h>

#include <string>

#include "model/diagnostic/messages.h"
#include "print.h"

namespace quillet {
namespace {

// Checks the whole record for a bare directive, then only the message for a directive with a name,
// so the body is quoted as given inside the message.
TEST(Messages, DeficiencyArguments) {
  const Range range{{3, 8}, {3, 11}};
  // The expected record keeps the given range unchanged, with Error severity, an empty SharedText,
  // the MissingArguments kind and a final false value.
  EXPECT_EQ(macros_deficiency_arguments("%define", range),
            (Diagnostic{range, Severity::Error,
                        "\xD0\x9D\xD0\xB5\xD0\xB4\xD0\xBE\xD1\x81\xD1\x82\xD0\xB0\xD1\x82\xD0\xBE"
                        "\xD1\x87\xD0\xBD\xD0\xBE \xD0\xB0\xD1\x80\xD0\xB3\xD1\x83\xD0\xBC\xD0\xB0"
                        "\xD0\xB5\xD0\xBD\xD1\x82\xD0\xBE\xD0\xB2 \xD0\xB2 \xD0\xBC\xD0\xB0\xD0\xBA"
                        "\xD1\x80\xD0\xBE\xD1\x81\xD0\xB5: '%define'",
                        SharedText(), FindingKind::MissingArguments, false}));
  // Only the message is compared here; the name after the directive stays part of the quoted body.
  EXPECT_EQ(macros_deficiency_arguments("%global x", range).message,
            "Недостаточно аргумаентов в макросе: '%global x'");
}

} // namespace
} // namespace quillet
