// Line and character helpers shared by the editor assistance requests: picking one line of a
// document, decoding UTF-8 leniently, and turning a UTF-16 cursor into a byte offset.
// Pure functions over views; no threading concerns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillet::assist {

/// The zero-based line `line` of `text`: lines end at a line feed, and a carriage return right
/// before that line feed is not part of the line. Absent when the text has fewer lines.
std::optional<std::string_view> line_at(std::string_view text, std::uint32_t line);

struct CodePoint {
  char32_t value; // U+FFFD for a byte that starts no valid UTF-8 sequence
  std::size_t size; // bytes taken: 1 to 4; an invalid byte counts alone
};

/// Decodes the code point starting at byte `at` (`at` < `text.size()`).
CodePoint decode(std::string_view text, std::size_t at);

/// Unicode White_Space.
bool is_space(char32_t c);

/// The byte offset of the code point reached after `units` UTF-16 code units of `line`. A count
/// that ends inside a surrogate pair rounds up past that code point; a count beyond the line
/// gives the line's length.
std::size_t byte_of_utf16(std::string_view line, std::uint32_t units);

/// `text` without leading and trailing white space.
std::string_view trim(std::string_view text);

} // namespace quillet::assist
