// The macro use check for callers that discard the replaced text: the same reports and
// definitions as Status::process_macros, without building the text. Runs inside an update.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillet {

struct Status;

/// Checks the macro uses of `text` (first line `line`, from character `column`) into `status`.
void check_macros(Status &status, std::string_view text, std::uint32_t line, std::uint32_t column);

} // namespace quillet
