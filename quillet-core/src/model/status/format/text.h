// UTF-8 scanning helpers shared by the formatting checks: code point decoding, Unicode white
// space, UTF-16 lengths and trimming. Pure functions over string views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::formatting {

/// Decodes the code point that starts at byte `pos` of `text` and advances `pos` past it.
/// A byte that starts no valid UTF-8 sequence is taken alone and decodes to U+DC00 + byte
/// (a value no valid sequence yields), so every byte sequence decodes without loss of length.
char32_t decode(std::string_view text, std::size_t &pos);

/// True for the code points with the Unicode White_Space property.
bool is_space(char32_t cp);

/// Number of UTF-16 code units that `text` occupies (an undecodable byte counts as one unit).
std::size_t utf16_length(std::string_view text);

/// Byte offset in `line` of the position `units` UTF-16 code units from its start, or npos when
/// `units` lies past the end of `line` or inside a surrogate pair.
std::size_t byte_offset(std::string_view line, std::size_t units);

/// `text` without leading and trailing Unicode white space.
std::string_view trim(std::string_view text);

/// `text` without trailing Unicode white space.
std::string_view trim_end(std::string_view text);

/// `text` decoded into code points.
std::u32string code_points(std::string_view text);

} // namespace quillet::formatting
