// UTF-8 scanning helpers for the formatting checks.
#include "model/status/format/text.h"

namespace quillet::formatting {

// The accepted lead ranges leave out 0x80 to 0xC1 and 0xF5 to 0xFF, which can only be continuation
// bytes or start overlong or out-of-range sequences, so these take the invalid path at once.
char32_t decode(std::string_view text, std::size_t &pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  const auto invalid = [&] {
    ++pos;
    return static_cast<char32_t>(0xDC00U + lead);
  };
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1FU;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0FU;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07U;
    min = 0x10000;
  } else {
    return invalid();
  }
  // A sequence cut short by the end of the text is invalid as a whole, and its remaining bytes are
  // decoded one at a time by later calls.
  if (text.size() - pos < length) {
    return invalid();
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0U) != 0x80U) {
      return invalid();
    }
    cp = (cp << 6U) | (next & 0x3FU);
  }
  // The checks reject overlong forms, code points past U+10FFFF and surrogates. For example, E0 80
  // 80 gives 0, which is below 0x800, and ED A0 80 gives U+D800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return invalid();
  }
  pos += length;
  return cp;
}

bool is_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

namespace {

bool valid_scalar(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

std::size_t units_of(char32_t cp) { return valid_scalar(cp) && cp >= 0x10000 ? 2 : 1; }

} // namespace

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII bytes skip decode, since each is one byte and one unit.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      ++units;
      continue;
    }
    units += units_of(decode(text, pos));
  }
  return units;
}

std::size_t byte_offset(std::string_view line, std::size_t units) {
  std::size_t pos = 0;
  std::size_t seen = 0;
  // A pair can carry `seen` past `units`. With units 1 on a line that starts with U+1F600, seen
  // becomes 2 and the result is npos.
  while (seen < units) {
    if (pos >= line.size()) {
      return std::string_view::npos;
    }
    seen += units_of(decode(line, pos));
  }
  return seen == units ? pos : std::string_view::npos;
}

std::string_view trim(std::string_view text) {
  std::size_t first = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (!is_space(decode(text, pos))) {
      first = start;
      break;
    }
  }
  // Empty or all-white text gives an empty view at its start.
  if (first == std::string_view::npos) {
    return text.substr(0, 0);
  }
  // An ASCII byte is always a character of its own (no sequence, valid or not, takes it in),
  // so trailing ASCII can be judged from the end; anything else is decoded from the front.
  std::size_t last_end = text.size();
  while (last_end > first) {
    const auto byte = static_cast<unsigned char>(text[last_end - 1]);
    if (byte >= 0x80) {
      // A non-ASCII byte ends the backward scan, and trim_end decodes the rest of the span from
      // `first`.
      return text.substr(first, trim_end(text.substr(first, last_end - first)).size());
    }
    if (!is_space(byte)) {
      break;
    }
    --last_end;
  }
  return text.substr(first, last_end - first);
}

std::string_view trim_end(std::string_view text) {
  std::size_t last_end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // last_end holds the end of the latest non-white code point, so all-white text yields an empty
    // view.
    if (!is_space(decode(text, pos))) {
      last_end = pos;
    }
  }
  return text.substr(0, last_end);
}

std::u32string code_points(std::string_view text) {
  std::u32string result;
  // Each decode consumes at least one byte, so the byte count bounds the number of code points.
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    result.push_back(decode(text, pos));
  }
  return result;
}

} // namespace quillet::formatting
