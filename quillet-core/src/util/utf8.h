// UTF-8 toolkit for the whole analysis: lenient decoding of one character, Unicode white space,
// trimming and word splitting; UTF-16 lengths and positions are in util/position.h. Text may be
// invalid UTF-8: every byte that starts no well-formed sequence (stray, truncated, overlong,
// surrogate or beyond U+10FFFF) counts as one character of one byte and one UTF-16 code unit.
// Pure functions, safe from any thread; the per-character ones are inline because they sit in
// tight loops.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::utf8 {

/// One decoded character.
struct Decoded {
  /// The scalar value, or U+DC00 plus the byte for a byte that starts no well-formed sequence
  /// (a lone surrogate, which no well-formed sequence yields, and distinct for each byte).
  char32_t value;
  /// Bytes taken: 1 to 4 (1 for an invalid byte).
  std::size_t size;

  /// True when the byte started no well-formed sequence.
  [[nodiscard]] constexpr bool invalid() const { return value >= 0xD800 && value <= 0xDFFF; }
};

/// Decodes the character that starts at byte `pos` (`pos` < `text.size()` required).
inline Decoded decode(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    return {b0, 1};
  }
  const std::size_t left = text.size() - pos;
  const auto cont = [&](std::size_t i) { return i < left && (byte(i) & 0xC0U) == 0x80U; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (cont(1)) {
      return {static_cast<char32_t>(((b0 & 0x1FU) << 6) | (byte(1) & 0x3FU)), 2};
    }
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (cont(1) && cont(2)) {
      const char32_t ch = ((b0 & 0x0FU) << 12) | ((byte(1) & 0x3FU) << 6) | (byte(2) & 0x3FU);
      if (ch >= 0x800 && (ch < 0xD800 || ch > 0xDFFF)) {
        return {ch, 3};
      }
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (cont(1) && cont(2) && cont(3)) {
      const char32_t ch = ((b0 & 0x07U) << 18) | ((byte(1) & 0x3FU) << 12) |
                          ((byte(2) & 0x3FU) << 6) | (byte(3) & 0x3FU);
      if (ch >= 0x10000 && ch <= 0x10FFFF) {
        return {ch, 4};
      }
    }
  }
  return {static_cast<char32_t>(0xDC00U + b0), 1};
}

/// Byte length of the character that starts at `pos` (`pos` < `text.size()` required).
inline std::size_t char_len(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : decode(text, pos).size;
}

/// UTF-16 code units of a decoded character: 2 above the Basic Multilingual Plane, else 1.
constexpr std::size_t utf16_units(const Decoded &d) { return d.size == 4 ? 2 : 1; }

/// The Unicode White_Space property.
constexpr bool is_white_space(char32_t ch) {
  return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
         (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F ||
         ch == 0x205F || ch == 0x3000;
}

/// Byte length of the white space character that starts at `pos`, or 0 (also at or past the end).
inline std::size_t space_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) {
    return 0;
  }
  const Decoded d = decode(text, pos);
  return is_white_space(d.value) ? d.size : 0;
}

/// Byte length of the white space character that ends at byte `end`, or 0.
std::size_t space_before(std::string_view text, std::size_t end);

/// True when `text` is well-formed UTF-8.
inline bool is_valid(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded d = decode(text, pos);
    if (d.invalid()) {
      return false;
    }
    pos += d.size;
  }
  return true;
}

/// Number of characters of `text`.
std::size_t count_chars(std::string_view text);

/// True when `text` is empty or holds only white space.
bool is_blank(std::string_view text);

/// `text` without white space at its start.
std::string_view trim_start(std::string_view text);

/// `text` without white space at either end.
std::string_view trim(std::string_view text);

/// `text` without white space at its end.
std::string_view trim_end(std::string_view text);

/// The words of `text`: runs of white space separate them, empty words are dropped.
std::vector<std::string_view> split_words(std::string_view text);

/// `text` decoded into characters (invalid bytes as their stand-in values).
std::u32string code_points(std::string_view text);

} // namespace quillet::utf8
