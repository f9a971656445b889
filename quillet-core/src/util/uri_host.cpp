// Hosts of URLs: domains (percent-decoded, IDNA labels as Punycode, lower-cased), IPv4 numbers in
// their WHATWG forms, IPv6 addresses in brackets, and the opaque hosts of non-special schemes.
// Editors send file: URLs, whose host is almost always empty; this serves the rest.
#include "util/uri_host.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "util/utf8.h"

namespace quillet::uri {

namespace {

// Upper-case digits for the percent-encoding of opaque hosts, indexed by one nibble of the byte.
constexpr char kHex[] = "0123456789ABCDEF";
// Sentinel that parse_ipv6's reader returns past the end; no byte can equal it because bytes are
// read as unsigned char, 0 to 255.
constexpr int kEof = -1;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only meaningful for a character that is_hex accepts; callers check first.
int hex_value(int c) {
  return is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}

// Only ASCII A to Z change; the bytes of multi-byte UTF-8 sequences are left as they are.
std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An opaque host holding any of these bytes fails, and domains are checked against the same set
// through is_forbidden_domain.
bool is_forbidden_host(unsigned char c) {
  switch (c) {
  case 0:
  case '\t':
  case '\n':
  case '\r':
  case ' ':
  case '#':
  case '/':
  case ':':
  case '<':
  case '>':
  case '?':
  case '@':
  case '[':
  case '\\':
  case ']':
  case '^':
  case '|':
    return true;
  default:
    return false;
  }
}

// Domains also forbid every C0 control, DEL and '%', so a '%' that percent_decode left in place,
// as in "%zz" or the once-decoded "%252F", fails the domain.
bool is_forbidden_domain(unsigned char c) {
  return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Turns each '%' followed by two hex digits into one byte, e.g. "%41" into "A"; a '%' without two
// hex digits after it, as in "%zz" or a final "%4", is copied unchanged, and the bound i + 2 <
// size keeps both digit reads inside s.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() + 0 && is_hex(s[i + 1]) && is_hex(s[i + 2])) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Reads the text between the brackets into eight 16-bit pieces; compress records the index where
// the pieces after "::" begin, and those pieces are moved to the end after the loop. Returns the
// bracketed serialisation, or absent on any malformed input.
std::optional<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof;
  };
  // A leading ':' is accepted only as the start of "::", which opens the compression before the
  // first piece is read.
  if (at(p) == ':') {
    if (at(p + 1) != ':')
      return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    // More than eight pieces fail.
    if (piece == 8)
      return std::nullopt;
    if (at(p) == ':') {
      // A second "::" fails.
      if (compress)
        return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece; a fifth is left unread and then fails below, being
    // neither ':', '.' nor the end.
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    // A '.' after the digits starts an embedded IPv4 address: the digits just read are reread as
    // decimal, and the address needs the last two pieces, so piece may be at most 6.
    if (at(p) == '.') {
      if (length == 0)
        return std::nullopt;
      p -= length;
      if (piece > 6)
        return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(p)))
          return std::nullopt;
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          // A number with a leading zero, such as "01", fails; "0" alone is accepted.
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255)
            return std::nullopt;
          ++p;
        }
        // Each two dotted numbers fill one 16-bit piece, the first in the high byte: 192 then 168
        // give 0xc0a8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece;
      }
      // Exactly four numbers are needed, and the address must end after them.
      if (numbers_seen != 4)
        return std::nullopt;
      break;
    }
    // A ':' after a piece must be followed by more text, so a trailing single ':' fails.
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEof)
        return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // Serialise: compress the first longest run of two or more zero pieces.
  std::optional<std::size_t> zero_run;
  // In 1:0:0:2:0:0:3:4 both zero runs have length 2, and the strict comparison keeps index 1,
  // giving [1::2:0:0:3:4].
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0)
      ++j;
    if (j - i > best) {
      best = j - i;
      zero_run = i;
    }
    // Jumps past a whole zero run, or steps one past a nonzero piece.
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  // While set, zero pieces are skipped: these are the rest of the compressed run after "::" was
  // written.
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0)
      continue;
    ignore0 = false;
    if (zero_run && *zero_run == i) {
      // At index 0 the run writes both colons; elsewhere the previous piece already wrote one, as
      // in [2001:db8::1].
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buffer[8];
    // Lower-case hex without leading zeros; at most four digits and the terminator fit the buffer.
    const int n = std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(address[i]));
    out.append(buffer, static_cast<std::size_t>(n));
    if (i != 7)
      out += ':';
  }
  out += ']';
  return out;
}

/// An IPv4 number in decimal, octal (leading 0) or hex (0x); absent when malformed.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  // An empty part fails, so "1..2" is no IPv4 address.
  if (s.empty())
    return std::nullopt;
  int radix = 10;
  // "0x" or "0X" selects hex, and a leading 0 with more digits selects octal: "010" is 8, while
  // "0" alone is decimal zero.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" is the number zero.
  if (s.empty())
    return 0;
  std::uint64_t value = 0;
  for (const char c : s) {
    int digit = -1;
    if (radix == 16 && is_hex(c))
      digit = hex_value(c);
    if (radix == 10 && is_digit(c))
      digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7')
      digit = c - '0';
    if (digit < 0)
      return std::nullopt;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    // Clamping to 2^32 stops the multiplication from wrapping on long digit strings, and that
    // value still exceeds every limit parse_ipv4 accepts.
    if (value > 0xFFFFFFFFull)
      value = 0x100000000ull; // saturate: already out of range
  }
  return value;
}

// Always returns at least one part: "" gives one empty part and "a." gives "a" and an empty part,
// so callers may call back() unchecked.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos)
      return parts;
    start = dot + 1;
  }
}

// Decides whether a domain goes to parse_ipv4: true when its last label, ignoring one trailing
// empty label, is all decimal digits or a valid IPv4 number such as "0x1f". So "example.123"
// counts as a number and is then rejected by parse_ipv4.
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  // A lone empty label is no number.
  if (parts.back().empty()) {
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_digit(c); }))
    return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  // One trailing dot is allowed, as in "1.2.3.4.".
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  if (parts.size() > 4)
    return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto n = parse_ipv4_number(part);
    if (!n)
      return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255)
      return std::nullopt;
  const std::size_t count = numbers.size();
  std::uint64_t limit = 1;
  // limit is 256 to the power 5 - count: a single number may use all 32 bits, the last of four
  // only 8.
  for (std::size_t i = 0; i < 5 - count; ++i)
    limit *= 256;
  if (numbers.back() >= limit)
    return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    std::uint64_t factor = 1;
    for (std::size_t k = 0; k < 3 - i; ++k)
      factor *= 256;
    ipv4 += numbers[i] * factor;
  }
  std::string out;
  // Writes the four bytes in decimal, highest first.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift != 0)
      out += '.';
  }
  return out;
}

/// Decodes UTF-8 into code points; absent when malformed.
std::optional<std::vector<std::uint32_t>> code_points(std::string_view s) {
  // Any byte that utf8::decode flags as invalid makes the whole label fail.
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const utf8::Decoded d = utf8::decode(s, i);
    if (d.invalid())
      return std::nullopt;
    out.push_back(d.value);
    i += d.size;
  }
  return out;
}

/// RFC 3492 Punycode of one label; absent on overflow.
std::optional<std::string> punycode(const std::vector<std::uint32_t> &input) {
  constexpr std::uint64_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
  const auto digit = [](std::uint64_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
  };
  // Bias adaptation after each encoded code point: the first delta is divided by damp, later ones
  // halved, then scaled by the number of points handled so far.
  const auto adapt = [&](std::uint64_t delta, std::uint64_t points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint64_t k = 0;
    while (delta > ((base - tmin) * tmax) / 2) {
      delta /= base - tmin;
      k += base;
    }
    return k + (base - tmin + 1) * delta / (delta + skew);
  };
  std::string out;
  for (const std::uint32_t c : input)
    if (c < 0x80)
      out += static_cast<char>(c);
  const std::uint64_t b = out.size();
  std::uint64_t h = b;
  if (b > 0)
    out += '-';
  std::uint64_t n = 128, delta = 0, bias = 72;
  while (h < input.size()) {
    std::uint64_t m = UINT64_MAX;
    for (const std::uint32_t c : input)
      if (c >= n && c < m)
        m = c;
    // The delta must stay within 32 bits; a label that would exceed it is refused.
    if ((m - n) > (UINT32_MAX - delta) / (h + 1))
      return std::nullopt;
    delta += (m - n) * (h + 1);
    n = m;
    for (const std::uint32_t c : input) {
      // Every smaller code point passed on the way advances delta by one.
      if (c < n && ++delta > UINT32_MAX)
        return std::nullopt;
      if (c == n) {
        std::uint64_t q = delta;
        for (std::uint64_t k = base;; k += base) {
          // The threshold t is clamped to the range 1 to 26 around bias.
          const std::uint64_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
          if (q < t)
            break;
          out += digit(t + (q - t) % (base - t));
          q = (q - t) / (base - t);
        }
        out += digit(q);
        bias = adapt(delta, h + 1, h == b);
        delta = 0;
        ++h;
      }
    }
    ++delta;
    ++n;
  }
  return out;
}

/// ASCII labels lower-cased, other labels as xn-- Punycode of their (ASCII-lower-cased) text.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  bool first = true;
  for (const std::string_view label : split_dots(domain)) {
    if (!first)
      out += '.';
    first = false;
    const bool ascii = std::all_of(label.begin(), label.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      out += to_lower(label);
      continue;
    }
    const auto points = code_points(to_lower(label));
    if (!points)
      return std::nullopt;
    const auto encoded = punycode(*points);
    if (!encoded)
      return std::nullopt;
    out += "xn--";
    out += *encoded;
  }
  // Only an empty domain leaves out empty: "" fails, while "." gives ".".
  if (out.empty())
    return std::nullopt;
  return out;
}

} // namespace

std::optional<std::string> parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    // "[" alone fails on its last byte; "[]" passes here but fails in parse_ipv6 with zero pieces.
    if (input.back() != ']' || input.size() < 2)
      return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (opaque) {
    std::string out;
    for (const char ch : input) {
      const auto c = static_cast<unsigned char>(ch);
      if (is_forbidden_host(c))
        return std::nullopt;
      // Controls and bytes above '~' are percent-encoded, a UTF-8 "é" as "%C3%A9"; a '%' already
      // in the text passes through, so existing escapes are kept.
      if (c < 0x20 || c > 0x7E) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      } else {
        out += ch;
      }
    }
    return out;
  }
  const std::string domain = percent_decode(input);
  auto ascii = domain_to_ascii(domain);
  if (!ascii)
    return std::nullopt;
  // The check runs after decoding, so "a%2Fb" becomes "a/b" and fails here.
  for (const char c : *ascii)
    if (is_forbidden_domain(static_cast<unsigned char>(c)))
      return std::nullopt;
  if (ends_in_number(*ascii))
    return parse_ipv4(*ascii);
  return ascii;
}

} // namespace quillet::uri
