// URL parsing and serialisation for document and macro file URIs: the WHATWG basic URL parser
// for absolute URLs (no base URL, no state override) working on the UTF-8 bytes of the input,
// and the serialiser. Every byte outside ASCII is percent-encoded wherever it is kept, so the
// byte-wise walk gives the same result as a walk over code points.
#include "util/uri.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace quillet::uri {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr int kEof = -1;

// --- percent-encode sets -----------------------------------------------------------------------

bool c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7E; }

bool fragment_set(unsigned char c) {
  return c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}

bool query_set(unsigned char c) {
  return c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}

bool special_query_set(unsigned char c) { return query_set(c) || c == '\''; }

bool path_set(unsigned char c) {
  return query_set(c) || c == '?' || c == '`' || c == '{' || c == '}';
}

bool userinfo_set(unsigned char c) {
  return path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}

void percent_encode(std::string &out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

template <typename Set> void append_encoded(std::string &out, unsigned char c, Set in_set) {
  if (in_set(c)) {
    percent_encode(out, c);
  } else {
    out += static_cast<char>(c);
  }
}

// --- small predicates ----------------------------------------------------------------------------

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(int c) {
  return is_digit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = lower(c);
  return out;
}

bool is_special(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

int default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

bool is_forbidden_host(unsigned char c) {
  switch (c) {
  case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
  case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
    return true;
  default:
    return false;
  }
}

bool is_forbidden_domain(unsigned char c) {
  return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

bool is_single_dot(std::string_view s) { return s == "." || to_lower(s) == "%2e"; }

bool is_double_dot(std::string_view s) {
  const std::string l = to_lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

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

// --- hosts ---------------------------------------------------------------------------------------

std::optional<std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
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
        if (!is_digit(at(p))) return std::nullopt;
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEof) return std::nullopt;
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
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      zero_run = i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (zero_run && *zero_run == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buffer[8];
    const int n = std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(address[i]));
    out.append(buffer, static_cast<std::size_t>(n));
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

/// An IPv4 number in decimal, octal (leading 0) or hex (0x); absent when malformed.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (const char c : s) {
    int digit = -1;
    if (radix == 16 && is_hex(c)) digit = hex_value(c);
    if (radix == 10 && is_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFull) value = 0x100000000ull; // saturate: already out of range
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos
                                                                   : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_digit(c); }))
    return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const std::string_view part : parts) {
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const std::size_t count = numbers.size();
  std::uint64_t limit = 1;
  for (std::size_t i = 0; i < 5 - count; ++i) limit *= 256;
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    std::uint64_t factor = 1;
    for (std::size_t k = 0; k < 3 - i; ++k) factor *= 256;
    ipv4 += numbers[i] * factor;
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

/// Decodes UTF-8 into code points; absent when malformed.
std::optional<std::vector<std::uint32_t>> code_points(std::string_view s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return std::nullopt;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += len;
  }
  return out;
}

/// RFC 3492 Punycode of one label; absent on overflow.
std::optional<std::string> punycode(const std::vector<std::uint32_t> &input) {
  constexpr std::uint64_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
  const auto digit = [](std::uint64_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
  };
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
    if (c < 0x80) out += static_cast<char>(c);
  const std::uint64_t b = out.size();
  std::uint64_t h = b;
  if (b > 0) out += '-';
  std::uint64_t n = 128, delta = 0, bias = 72;
  while (h < input.size()) {
    std::uint64_t m = UINT64_MAX;
    for (const std::uint32_t c : input)
      if (c >= n && c < m) m = c;
    if ((m - n) > (UINT32_MAX - delta) / (h + 1)) return std::nullopt;
    delta += (m - n) * (h + 1);
    n = m;
    for (const std::uint32_t c : input) {
      if (c < n && ++delta > UINT32_MAX) return std::nullopt;
      if (c == n) {
        std::uint64_t q = delta;
        for (std::uint64_t k = base;; k += base) {
          const std::uint64_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
          if (q < t) break;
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
    if (!first) out += '.';
    first = false;
    const bool ascii = std::all_of(label.begin(), label.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
      out += to_lower(label);
      continue;
    }
    const auto points = code_points(to_lower(label));
    if (!points) return std::nullopt;
    const auto encoded = punycode(*points);
    if (!encoded) return std::nullopt;
    out += "xn--";
    out += *encoded;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (opaque) {
    std::string out;
    for (const char ch : input) {
      const auto c = static_cast<unsigned char>(ch);
      if (is_forbidden_host(c)) return std::nullopt;
      append_encoded(out, c, c0_control_set);
    }
    return out;
  }
  const std::string domain = percent_decode(input);
  const auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  for (const char c : *ascii)
    if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// --- the parser ----------------------------------------------------------------------------------

struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<int> port;
  std::vector<std::string> path;
  std::optional<std::string> opaque_path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

enum class State {
  SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, PathOrAuthority,
  Authority, Host, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

std::string preprocess(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
  return out;
}

void shorten_path(Url &url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0]))
    return;
  if (!url.path.empty()) url.path.pop_back();
}

std::optional<Url> parse(std::string_view text) {
  const std::string input = preprocess(text);
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  Url url;
  State state = State::SchemeStart;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  bool special = false;
  long port_value = 0;
  bool port_digits = false;

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(p)]) : kEof;
    const auto remaining_starts_with = [&](char ch) {
      return p + 1 < n && input[static_cast<std::size_t>(p + 1)] == ch;
    };
    switch (state) {
    case State::SchemeStart:
      if (!is_alpha(c)) return std::nullopt; // no scheme and no base URL
      buffer += lower(static_cast<char>(c));
      state = State::Scheme;
      break;
    case State::Scheme:
      if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
        buffer += lower(static_cast<char>(c));
      } else if (c == ':') {
        url.scheme = std::move(buffer);
        buffer.clear();
        special = is_special(url.scheme);
        if (url.scheme == "file") {
          state = State::File;
        } else if (special) {
          state = State::SpecialAuthoritySlashes;
        } else if (remaining_starts_with('/')) {
          state = State::PathOrAuthority;
          ++p;
        } else {
          url.opaque_path.emplace();
          state = State::OpaquePath;
        }
      } else {
        return std::nullopt;
      }
      break;
    case State::SpecialAuthoritySlashes:
      state = State::SpecialAuthorityIgnoreSlashes;
      if (c == '/' && remaining_starts_with('/')) {
        ++p;
      } else {
        --p;
      }
      break;
    case State::SpecialAuthorityIgnoreSlashes:
      if (c != '/' && c != '\\') {
        state = State::Authority;
        --p;
      }
      break;
    case State::PathOrAuthority:
      if (c == '/') {
        state = State::Authority;
      } else {
        state = State::Path;
        --p;
      }
      break;
    case State::Authority:
      if (c == '@') {
        if (at_sign_seen) buffer.insert(0, "%40");
        at_sign_seen = true;
        for (const char ch : buffer) {
          if (ch == ':' && !password_token_seen) {
            password_token_seen = true;
            continue;
          }
          append_encoded(password_token_seen ? url.password : url.username,
                         static_cast<unsigned char>(ch), userinfo_set);
        }
        buffer.clear();
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
        if (at_sign_seen && buffer.empty()) return std::nullopt;
        p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
        buffer.clear();
        state = State::Host;
      } else {
        buffer += static_cast<char>(c);
      }
      break;
    case State::Host:
      if (c == ':' && !inside_brackets) {
        if (buffer.empty()) return std::nullopt;
        url.host = parse_host(buffer, !special);
        if (!url.host) return std::nullopt;
        buffer.clear();
        state = State::Port;
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
        --p;
        if (special && buffer.empty()) return std::nullopt;
        url.host = parse_host(buffer, !special);
        if (!url.host) return std::nullopt;
        buffer.clear();
        state = State::PathStart;
      } else {
        if (c == '[') inside_brackets = true;
        if (c == ']') inside_brackets = false;
        buffer += static_cast<char>(c);
      }
      break;
    case State::Port:
      if (is_digit(c)) {
        port_value = port_value * 10 + (c - '0');
        if (port_value > 65535) return std::nullopt;
        port_digits = true;
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
        if (port_digits) {
          if (port_value == default_port(url.scheme)) {
            url.port.reset();
          } else {
            url.port = static_cast<int>(port_value);
          }
        }
        state = State::PathStart;
        --p;
      } else {
        return std::nullopt;
      }
      break;
    case State::File:
      url.scheme = "file";
      url.host = "";
      if (c == '/' || c == '\\') {
        state = State::FileSlash;
      } else {
        state = State::Path;
        --p;
      }
      break;
    case State::FileSlash:
      if (c == '/' || c == '\\') {
        state = State::FileHost;
      } else {
        state = State::Path;
        --p;
      }
      break;
    case State::FileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --p;
        if (is_windows_drive_letter(buffer)) {
          state = State::Path; // the buffer stays and becomes the first path segment
        } else if (buffer.empty()) {
          url.host = "";
          state = State::PathStart;
        } else {
          url.host = parse_host(buffer, !special);
          if (!url.host) return std::nullopt;
          if (*url.host == "localhost") url.host = "";
          buffer.clear();
          state = State::PathStart;
        }
      } else {
        buffer += static_cast<char>(c);
      }
      break;
    case State::PathStart:
      if (special) {
        state = State::Path;
        if (c != '/' && c != '\\') --p;
      } else if (c == '?') {
        url.query.emplace();
        state = State::Query;
      } else if (c == '#') {
        url.fragment.emplace();
        state = State::Fragment;
      } else if (c != kEof) {
        state = State::Path;
        if (c != '/') --p;
      }
      break;
    case State::Path:
      if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
        const bool slash = c == '/' || (special && c == '\\');
        if (is_double_dot(buffer)) {
          shorten_path(url);
          if (!slash) url.path.emplace_back();
        } else if (is_single_dot(buffer)) {
          if (!slash) url.path.emplace_back();
        } else {
          if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
            buffer[1] = ':';
          url.path.push_back(buffer);
        }
        buffer.clear();
        if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        }
      } else {
        append_encoded(buffer, static_cast<unsigned char>(c), path_set);
      }
      break;
    case State::OpaquePath:
      if (c == '?') {
        url.query.emplace();
        state = State::Query;
      } else if (c == '#') {
        url.fragment.emplace();
        state = State::Fragment;
      } else if (c != kEof) {
        append_encoded(*url.opaque_path, static_cast<unsigned char>(c), c0_control_set);
      }
      break;
    case State::Query:
      if (c == '#') {
        url.fragment.emplace();
        state = State::Fragment;
      } else if (c != kEof) {
        append_encoded(*url.query, static_cast<unsigned char>(c),
                       special ? special_query_set : query_set);
      }
      break;
    case State::Fragment:
      if (c != kEof) append_encoded(*url.fragment, static_cast<unsigned char>(c), fragment_set);
      break;
    }
    if (p >= n) break;
  }
  return url;
}

std::string serialize_path(const Url &url) {
  if (url.opaque_path) return *url.opaque_path;
  std::string out;
  for (const std::string &segment : url.path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string serialize(const Url &url) {
  std::string out = url.scheme;
  out += ':';
  if (url.host) {
    out += "//";
    if (!url.username.empty() || !url.password.empty()) {
      out += url.username;
      if (!url.password.empty()) {
        out += ':';
        out += url.password;
      }
      out += '@';
    }
    out += *url.host;
    if (url.port) {
      out += ':';
      out += std::to_string(*url.port);
    }
  } else if (!url.opaque_path && url.path.size() > 1 && url.path[0].empty()) {
    out += "/.";
  }
  out += serialize_path(url);
  if (url.query) {
    out += '?';
    out += *url.query;
  }
  if (url.fragment) {
    out += '#';
    out += *url.fragment;
  }
  return out;
}

/// Bytes that a file path segment written into a URL must have percent-encoded: the path
/// percent-encode set plus "%" and "\" (which the parser would read as an escape or a slash).
bool in_path_segment_set(unsigned char c) { return path_set(c) || c == '%' || c == '\\'; }

} // namespace

std::optional<std::string> normalize(std::string_view text) {
  const auto url = parse(text);
  if (!url) return std::nullopt;
  return serialize(*url);
}

std::string from_path(const std::filesystem::path &absolute) {
  std::string out = "file://";
  const std::string &native = absolute.native();
  if (native.empty() || native.front() != '/') out += '/';
  for (const char ch : native) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '/' && in_path_segment_set(c)) {
      percent_encode(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string path_of(std::string_view url) {
  const auto parsed = parse(url);
  if (!parsed) return {};
  return serialize_path(*parsed);
}

} // namespace quillet::uri
