// Small UTF-8 helpers for the line recognizer: decoding one character, Unicode white space and
// UTF-16 lengths. Text may be invalid UTF-8; every byte that starts no valid sequence counts as
// one character (and one UTF-16 code unit). Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillet::utf {

/// Stands for one byte that starts no valid UTF-8 sequence.
inline constexpr char32_t invalid = 0xFFFFFFFFu;

struct Decoded {
  char32_t ch;      // the scalar value, or `invalid`
  std::size_t size; // bytes taken: 1 to 4 (1 for an invalid byte)
};

/// Decodes the character that starts at byte `pos` (< text.size()); strict UTF-8 (no overlong
/// forms, no surrogates, nothing above U+10FFFF).
inline Decoded decode(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    return {b0, 1};
  }
  const std::size_t left = text.size() - pos;
  const auto cont = [&](std::size_t i) { return i < left && (byte(pos + i) & 0xC0u) == 0x80u; };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (cont(1)) {
      return {static_cast<char32_t>(((b0 & 0x1Fu) << 6) | (byte(pos + 1) & 0x3Fu)), 2};
    }
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (cont(1) && cont(2)) {
      const char32_t ch = ((b0 & 0x0Fu) << 12) | ((byte(pos + 1) & 0x3Fu) << 6) |
                          (byte(pos + 2) & 0x3Fu);
      if (ch >= 0x800 && (ch < 0xD800 || ch > 0xDFFF)) {
        return {ch, 3};
      }
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (cont(1) && cont(2) && cont(3)) {
      const char32_t ch = ((b0 & 0x07u) << 18) | ((byte(pos + 1) & 0x3Fu) << 12) |
                          ((byte(pos + 2) & 0x3Fu) << 6) | (byte(pos + 3) & 0x3Fu);
      if (ch >= 0x10000 && ch <= 0x10FFFF) {
        return {ch, 4};
      }
    }
  }
  return {invalid, 1};
}

/// The Unicode White_Space property.
constexpr bool is_white_space(char32_t ch) {
  return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
         (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F ||
         ch == 0x205F || ch == 0x3000;
}

/// True when `text` is well-formed UTF-8.
inline bool is_valid(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded d = decode(text, pos);
    if (d.ch == invalid) {
      return false;
    }
    pos += d.size;
  }
  return true;
}

/// True when `text` is empty or holds only Unicode white space.
inline bool is_blank(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode(text, pos);
    if (!is_white_space(d.ch)) {
      return false;
    }
    pos += d.size;
  }
  return true;
}

/// Number of UTF-16 code units of `text`, saturating at the largest 32-bit value.
inline std::uint32_t utf16_length(std::string_view text) {
  std::uint64_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++units;
      ++pos;
      continue;
    }
    const Decoded d = decode(text, pos);
    units += d.size == 4 ? 2 : 1;
    pos += d.size;
  }
  return units > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(units);
}

} // namespace quillet::utf
