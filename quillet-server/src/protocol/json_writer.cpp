// String escaping and number formatting of the JSON writer.
#include "protocol/json_writer.h"

#include "util/utf8.h"

#include <array>
#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet::protocol {

namespace {

constexpr std::uint8_t kAccept = 0;
constexpr std::uint8_t kReject = 1;

// A UTF-8 decoding automaton (after Bjoern Hoehrmann): byte classes, then state transitions.
// The JSON library decodes with the same automaton, so both treat every byte sequence alike.
// clang-format off
constexpr std::array<std::uint8_t, 400> kUtf8 = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    0xA, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x3, 0x4, 0x3, 0x3,
    0xB, 0x6, 0x6, 0x6, 0x5, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8, 0x8,
    0x0, 0x1, 0x2, 0x3, 0x5, 0x8, 0x7, 0x1, 0x1, 0x1, 0x4, 0x6, 0x1, 0x1, 0x1, 0x1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 1,
    1, 2, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1,
    1, 3, 1, 1, 1, 1, 1, 3, 1, 3, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// clang-format on

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

/// True for the bytes that are copied as they are outside a multi-byte sequence.
constexpr bool plain(unsigned char byte) {
  return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

/// The end of the run of plain bytes that starts at `pos`, sixteen bytes at a time; a run that
/// ends within the last sixteen bytes is left for the caller to finish.
std::size_t plain_run_end(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
  // Signed, the bytes from 0x80 up are below 0x20 too.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (text.size() - pos >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + pos));
    const __m128i special =
        _mm_or_si128(_mm_cmplt_epi8(block, space),
                     _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (mask != 0) {
      return pos + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    pos += 16;
  }
#endif
  return pos;
}

/// True when no byte of `text` is one that JSON escapes: a control character, '"' or '\\'.
bool no_escapes(std::string_view text) {
  std::size_t pos = 0;
#if defined(__SSE2__)
  const __m128i control_max = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  for (; text.size() - pos >= 16; pos += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + pos));
    // Unsigned, min(byte, 0x1F) == byte for the control characters alone.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, control_max), block);
    const __m128i special = _mm_or_si128(
        control, _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
    if (_mm_movemask_epi8(special) != 0) {
      return false;
    }
  }
#endif
  for (; pos < text.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x20 || byte == '"' || byte == '\\') {
      return false;
    }
  }
  return true;
}

/// True for a lead byte of a two-byte sequence (no overlong form) and its continuation byte.
constexpr bool two_byte(unsigned char lead, unsigned char next) {
  return lead >= 0xC2 && lead <= 0xDF && next >= 0x80 && next <= 0xBF;
}

void escape_control(std::string &out, unsigned char byte) {
  switch (byte) {
  case '\b':
    out.append("\\b");
    return;
  case '\t':
    out.append("\\t");
    return;
  case '\n':
    out.append("\\n");
    return;
  case '\f':
    out.append("\\f");
    return;
  case '\r':
    out.append("\\r");
    return;
  case '"':
    out.append("\\\"");
    return;
  case '\\':
    out.append("\\\\");
    return;
  default:
    break;
  }
  if (byte <= 0x1F) {
    constexpr std::string_view hex = "0123456789abcdef";
    out.append("\\u00");
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 0xF]);
    return;
  }
  out.push_back(static_cast<char>(byte));
}

} // namespace

JsonWriter &JsonWriter::string(std::string_view text) {
  out_.reserve(out_.size() + text.size() + 2);
  out_.push_back('"');
  // Most texts (messages, titles, names) need no escape and are well-formed: copied whole.
  if (no_escapes(text) && utf8::is_valid(text)) {
    out_.append(text);
    out_.push_back('"');
    return *this;
  }
  std::uint8_t state = kAccept;
  // Output length at the last complete code point, and the bytes of the sequence in progress.
  std::size_t accepted = out_.size();
  std::size_t pending = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (state == kAccept) {
      // Runs of plain ASCII and of two-byte sequences (Cyrillic, among others), the common
      // case, are copied at once; both are always valid.
      std::size_t end = i;
      for (;;) {
        if (end < text.size() && plain(static_cast<unsigned char>(text[end]))) {
          end = plain_run_end(text, end + 1);
        } else if (end + 1 < text.size() && two_byte(static_cast<unsigned char>(text[end]),
                                                     static_cast<unsigned char>(text[end + 1]))) {
          end += 2;
        } else {
          break;
        }
      }
      if (end > i) {
        out_.append(text.substr(i, end - i));
        accepted = out_.size();
        i = end;
        if (i == text.size()) {
          break;
        }
      }
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::uint8_t type = kUtf8[byte];
    state = kUtf8[256U + state * 16U + type];
    if (state == kAccept) {
      if (pending == 0) {
        escape_control(out_, byte); // a one-byte code point
      } else {
        out_.push_back(static_cast<char>(byte));
      }
      accepted = out_.size();
      pending = 0;
    } else if (state == kReject) {
      // The sequence so far is dropped for one replacement character; a byte that broke a
      // started sequence is read again, as it may begin a valid one.
      if (pending > 0) {
        --i;
      }
      out_.resize(accepted);
      out_.append(kReplacement);
      accepted = out_.size();
      pending = 0;
      state = kAccept;
    } else {
      out_.push_back(static_cast<char>(byte));
      ++pending;
    }
  }
  if (state != kAccept) {
    out_.resize(accepted);
    out_.append(kReplacement);
  }
  out_.push_back('"');
  return *this;
}

JsonWriter &JsonWriter::number(std::uint64_t value) {
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, static_cast<std::size_t>(result.ptr - digits));
  return *this;
}

} // namespace quillet::protocol
