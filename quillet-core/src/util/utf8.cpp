// UTF-8 toolkit: the walks over whole texts.
#include "util/utf8.h"

namespace quillet::utf8 {

// Returns 0 when end is 0 or past the text. An ASCII byte before end is a whole character;
// otherwise it decodes starting two and then three bytes back and accepts only a decode that ends
// exactly at end, as U+00A0 (two bytes) or U+3000 (three bytes) do.
std::size_t space_before(std::string_view text, std::size_t end) {
  if (end == 0 || end > text.size()) {
    return 0;
  }
  if (static_cast<unsigned char>(text[end - 1]) < 0x80) {
    return is_white_space(static_cast<unsigned char>(text[end - 1])) ? 1 : 0;
  }
  // White space outside ASCII takes two or three bytes and starts with a lead byte, which no
  // other character can hold as a continuation: a match here is always a whole character.
  for (std::size_t size = 2; size <= 3 && size <= end; ++size) {
    const Decoded d = decode(text, end - size);
    if (d.size == size && is_white_space(d.value)) {
      return size;
    }
  }
  return 0;
}

// Steps by char_len, so each invalid byte counts as one character: "é" counts 1, and so does a
// stray 0xFF.
std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += char_len(text, pos)) {
    ++count;
  }
  return count;
}

// Empty text is blank; an invalid byte's value is no white space, so it makes the text non-blank.
bool is_blank(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode(text, pos);
    if (!is_white_space(d.value)) {
      return false;
    }
    pos += d.size;
  }
  return true;
}

std::string_view trim_start(std::string_view text) {
  std::size_t begin = 0;
  // space_at returns 0 at the end, which stops the loop on all-white text and leaves an empty
  // view.
  while (const std::size_t len = space_at(text, begin)) {
    begin += len;
  }
  return text.substr(begin);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (const std::size_t len = space_before(text, end)) {
    end -= len;
  }
  return text.substr(0, end);
}

// word_start moves past each white space character, so in a run of them pos equals word_start and
// no empty word is pushed: "a  b" gives "a" and "b".
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::size_t word_start = 0;
  while (pos < text.size()) {
    const Decoded d = decode(text, pos);
    if (is_white_space(d.value)) {
      if (pos > word_start) {
        words.push_back(text.substr(word_start, pos - word_start));
      }
      word_start = pos + d.size;
    }
    pos += d.size;
  }
  // The last word, when the text does not end in white space.
  if (pos > word_start) {
    words.push_back(text.substr(word_start, pos - word_start));
  }
  return words;
}

std::u32string code_points(std::string_view text) {
  std::u32string result;
  // Each character takes at least one byte, so the byte count bounds the result.
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const Decoded d = decode(text, pos);
    result.push_back(d.value);
    pos += d.size;
  }
  return result;
}

} // namespace quillet::utf8
