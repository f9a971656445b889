// UTF-8 stepping and Unicode white space for the macro engine.
#include "model/macros/unicode.h"

#include <array>

namespace quillet::unicode {

namespace {

// Casts through unsigned char so bytes from 0x80 compare as 128 to 255 where char is signed;
// unchecked, so pos must be below text.size().
unsigned byte_at(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]);
}

// Past the end counts as no continuation, so a sequence cut short by the end of text falls back to
// one byte.
bool is_continuation(std::string_view text, std::size_t pos, unsigned low = 0x80,
                     unsigned high = 0xBF) {
  if (pos >= text.size()) {
    return false;
  }
  const unsigned b = byte_at(text, pos);
  return b >= low && b <= high;
}

// White space characters outside ASCII, as UTF-8: U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr std::array<std::string_view, 19> wide_spaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool is_ascii_space(unsigned b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

} // namespace

// A lead byte takes its full length only when each following byte is in range; otherwise one byte
// is one character. For example, E2 82 AC gives 3, but E2 82 at the end of text gives 1 for each
// byte.
std::size_t char_len(std::string_view text, std::size_t pos) {
  const unsigned b = byte_at(text, pos);
  if (b < 0x80) {
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    return is_continuation(text, pos + 1) ? 2 : 1;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    // Narrowed second-byte ranges refuse overlong forms after E0 and encoded surrogates after ED.
    const unsigned low = b == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = b == 0xED ? 0x9F : 0xBF;
    return is_continuation(text, pos + 1, low, high) && is_continuation(text, pos + 2) ? 3 : 1;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    // Likewise F0 refuses overlong forms and F4 stops at U+10FFFF.
    const unsigned low = b == 0xF0 ? 0x90 : 0x80;
    const unsigned high = b == 0xF4 ? 0x8F : 0xBF;
    return is_continuation(text, pos + 1, low, high) && is_continuation(text, pos + 2) &&
                   is_continuation(text, pos + 3)
               ? 4
               : 1;
  }
  return 1;
}

// For example, the bytes 61 FF C3 A9 count 3; empty text counts 0.
std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += char_len(text, pos)) {
    ++count;
  }
  return count;
}

// With text C3 A9 21, index 1 gives 2 and index 5 gives 3.
std::size_t byte_offset(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  for (; index > 0 && pos < text.size(); --index) {
    pos += char_len(text, pos);
  }
  return pos < text.size() ? pos : text.size();
}

// At or past the end this returns 0, which is what ends the loops in trim and split_words.
std::size_t space_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) {
    return 0;
  }
  if (is_ascii_space(byte_at(text, pos))) {
    return 1;
  }
  if (byte_at(text, pos) < 0x80) {
    return 0; // every wide space starts with a byte of 0x80 or more
  }
  const std::string_view rest = text.substr(pos);
  for (std::string_view space : wide_spaces) {
    if (rest.starts_with(space)) {
      return space.size();
    }
  }
  return 0;
}

std::size_t space_before(std::string_view text, std::size_t end) {
  if (end == 0 || end > text.size()) {
    return 0;
  }
  if (is_ascii_space(byte_at(text, end - 1))) {
    return 1;
  }
  if (byte_at(text, end - 1) < 0x80) {
    return 0; // every wide space ends with a byte of 0x80 or more
  }
  // A wide space starts with a lead byte, so a match here is always a whole character.
  const std::string_view head = text.substr(0, end);
  for (std::string_view space : wide_spaces) {
    if (head.ends_with(space)) {
      return space.size();
    }
  }
  return 0;
}

// Returns a view into text, not a copy; all-white-space text gives an empty view, and the back
// loop stops at begin so the two ends never cross.
std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (std::size_t len = space_at(text, begin)) {
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t len = space_before(text, end);
    if (len == 0) {
      break;
    }
    end -= len;
  }
  return text.substr(begin, end - begin);
}

// Words are views into text; for example " ab\t c " gives "ab" and "c".
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::size_t word_start = 0;
  while (pos < text.size()) {
    // Each white space character closes the pending word only if it has bytes, so a run of spaces
    // yields no empty word.
    if (const std::size_t len = space_at(text, pos)) {
      if (pos > word_start) {
        words.push_back(text.substr(word_start, pos - word_start));
      }
      pos += len;
      word_start = pos;
    } else {
      pos += char_len(text, pos);
    }
  }
  if (pos > word_start) {
    words.push_back(text.substr(word_start, pos - word_start));
  }
  return words;
}

} // namespace quillet::unicode
