// Picking one line of a document for the editor assistance requests.
// Pure functions over views; no threading concerns.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::assist {

/// The zero-based line `line` of `text`: lines end at a line feed, and a carriage return right
/// before that line feed is not part of the line. Absent when the text has fewer lines.
std::optional<std::string_view> line_at(std::string_view text, std::uint32_t line);

} // namespace quillet::assist
