// Applying text edits whose positions count UTF-16 code units, as an editor does.
// Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostic/diagnostic.h"

namespace quillet {

/// Byte offset of `position` in `text` (lines split at "\n"). A line past the end clamps to the
/// end of the text, a character past the end of its line to the line's end (before its "\n").
/// Absent when the character falls inside a surrogate pair. Each byte of invalid UTF-8 counts as
/// one unit, as in every position the analysis computes.
std::optional<std::size_t> byte_offset(std::string_view text, Position position);

/// `text` with all `edits` applied; every range refers to the original `text`. Absent when two
/// edits overlap or a position is invalid.
std::optional<std::string> apply_edits(std::string_view text, std::vector<TextEdit> edits);

/// Number of code points in the first `units` UTF-16 code units of `line` (a character inside a
/// surrogate pair counts as the whole code point). Each byte of invalid UTF-8 counts as one code
/// point of one unit, as in every position the analysis computes.
std::uint32_t utf16_to_code_points(std::string_view line, std::uint32_t units);

} // namespace quillet
