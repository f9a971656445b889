// Line and character helpers for the editor assistance requests.
#include "assist/text.h"

namespace quillet::assist {

std::optional<std::string_view> line_at(std::string_view text, std::uint32_t line) {
  std::size_t start = 0;
  for (std::uint32_t i = 0; i < line; ++i) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      return std::nullopt;
    }
    start = feed + 1;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) {
    end = text.size();
  } else if (end > start && text[end - 1] == '\r') {
    --end;
  }
  return text.substr(start, end - start);
}

namespace {

constexpr CodePoint invalid{U'\uFFFD', 1};

bool continuation(std::string_view text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U;
}

} // namespace

CodePoint decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  if (lead < 0x80U) {
    return {static_cast<char32_t>(lead), 1};
  }
  std::size_t size = 0;
  char32_t value = 0;
  char32_t min = 0;
  if (lead >= 0xC2U && lead <= 0xDFU) {
    size = 2;
    value = lead & 0x1FU;
    min = 0x80;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    size = 3;
    value = lead & 0x0FU;
    min = 0x800;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    size = 4;
    value = lead & 0x07U;
    min = 0x10000;
  } else {
    return invalid;
  }
  for (std::size_t i = 1; i < size; ++i) {
    if (!continuation(text, at + i)) {
      return invalid;
    }
    value = (value << 6U) | (byte(at + i) & 0x3FU);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return invalid;
  }
  return {value, size};
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::size_t byte_of_utf16(std::string_view line, std::uint32_t units) {
  std::size_t at = 0;
  std::uint64_t counted = 0;
  while (at < line.size() && counted < units) {
    const CodePoint point = decode(line, at);
    counted += point.value > 0xFFFF ? 2 : 1;
    at += point.size;
  }
  return at;
}

std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const CodePoint point = decode(text, start);
    if (!is_space(point.value)) {
      break;
    }
    start += point.size;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back to the start of the last code point; a stray continuation byte stands alone.
    std::size_t back = end - 1;
    while (back > start && end - back < 4 && (static_cast<unsigned char>(text[back]) & 0xC0U) == 0x80U) {
      --back;
    }
    const CodePoint point = decode(text, back);
    if (back + point.size != end) {
      break; // the last byte belongs to no valid sequence ending here: not white space
    }
    if (!is_space(point.value)) {
      break;
    }
    end = back;
  }
  return text.substr(start, end - start);
}

} // namespace quillet::assist
