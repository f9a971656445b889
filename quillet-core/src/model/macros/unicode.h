// Small UTF-8 helpers for the macro engine: character stepping that tolerates invalid bytes,
// and Unicode white space (the White_Space property) for trimming and word splitting.
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quillet::unicode {

/// Byte length of the character that starts at `pos` (0 < pos < size required): the length of a
/// well-formed UTF-8 sequence, or 1 for a byte that starts none (each bad byte is one character).
std::size_t char_len(std::string_view text, std::size_t pos);

/// Number of characters in `text`, counted with `char_len`.
std::size_t count_chars(std::string_view text);

/// Byte offset of character number `index` of `text`; `text.size()` when `index` is at or past
/// the end.
std::size_t byte_offset(std::string_view text, std::size_t index);

/// Byte length of the white space character that starts at `pos`, or 0.
std::size_t space_at(std::string_view text, std::size_t pos);

/// Byte length of the white space character that ends at `end`, or 0.
std::size_t space_before(std::string_view text, std::size_t end);

/// `text` without white space at either end.
std::string_view trim(std::string_view text);

/// The words of `text`: runs of white space separate them, empty words are dropped.
std::vector<std::string_view> split_words(std::string_view text);

} // namespace quillet::unicode
