// URL parsing and serialisation for document and macro file URIs: the WHATWG basic URL parser
// for absolute URLs (no base URL, no state override) working on the UTF-8 bytes of the input,
// and the serialiser. Every byte outside ASCII is percent-encoded wherever it is kept, so the
// byte-wise walk gives the same result as a walk over code points.
//
// After the scheme, file: URLs (what editors send) take a short straight path: an optional
// "//host", then the path. Other URLs run the authority states (user information, host, port)
// first. Both end in the same path, query and fragment parsing; hosts are parsed in
// util/uri_host.cpp.
#include "util/uri.h"

#include <algorithm>
#include <vector>

#include "util/uri_host.h"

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
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    c = lower(c);
  return out;
}

bool is_special(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

int default_port(std::string_view scheme) {
  if (scheme == "ftp")
    return 21;
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  return -1;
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

/// The input without leading and trailing C0 controls and spaces, and without tabs and line
/// breaks anywhere.
std::string preprocess(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
    ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
    --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
      out += text[i];
  return out;
}

// --- path, query and fragment: the end of every URL ---------------------------------------------

/// The query (when `in` starts with "?") and the fragment (from the first "#").
Url parse_suffix(Url url, std::string_view in, bool special) {
  const std::size_t hash = std::min(in.find('#'), in.size());
  if (!in.empty() && in.front() == '?') {
    url.query.emplace();
    for (const char c : in.substr(1, hash - 1))
      append_encoded(*url.query, static_cast<unsigned char>(c),
                     special ? special_query_set : query_set);
  }
  if (hash < in.size()) {
    url.fragment.emplace();
    for (const char c : in.substr(hash + 1))
      append_encoded(*url.fragment, static_cast<unsigned char>(c), fragment_set);
  }
  return url;
}

void shorten_path(Url &url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0]))
    return;
  if (!url.path.empty())
    url.path.pop_back();
}

/// The path segments of `in` up to the first "?" or "#" (dot segments resolved, disallowed
/// bytes percent-encoded), then the query and the fragment.
Url parse_path(Url url, std::string_view in, bool special) {
  std::string buffer;
  for (std::size_t p = 0;; ++p) {
    const int c = p < in.size() ? static_cast<unsigned char>(in[p]) : kEof;
    if (c != kEof && c != '/' && !(special && c == '\\') && c != '?' && c != '#') {
      append_encoded(buffer, static_cast<unsigned char>(c), path_set);
      continue;
    }
    const bool slash = c == '/' || (special && c == '\\');
    if (is_double_dot(buffer)) {
      shorten_path(url);
      if (!slash)
        url.path.emplace_back();
    } else if (is_single_dot(buffer)) {
      if (!slash)
        url.path.emplace_back();
    } else {
      if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
        buffer[1] = ':';
      url.path.push_back(buffer);
    }
    buffer.clear();
    if (c == kEof)
      return url;
    if (c == '?' || c == '#')
      return parse_suffix(std::move(url), in.substr(p), special);
  }
}

// --- file: URLs ----------------------------------------------------------------------------------

/// A file: URL from the text after "file:". "//host" is read as a host unless it is a Windows
/// drive letter; "localhost" is no host. One slash or none before the path is as good as three.
std::optional<Url> parse_file(std::string_view in) {
  Url url;
  url.scheme = "file";
  url.host = "";
  const auto slash_at = [&](std::size_t i) {
    return i < in.size() && (in[i] == '/' || in[i] == '\\');
  };
  std::size_t path = 0;
  if (slash_at(0) && slash_at(1)) {
    const std::size_t end = std::min(in.find_first_of("/\\?#", 2), in.size());
    const std::string_view host = in.substr(2, end - 2);
    if (is_windows_drive_letter(host)) {
      path = 2; // the drive letter is the first path segment
    } else {
      if (!host.empty()) {
        url.host = parse_host(host, false);
        if (!url.host)
          return std::nullopt;
        if (*url.host == "localhost")
          url.host = "";
      }
      path = slash_at(end) ? end + 1 : end;
    }
  } else if (slash_at(0)) {
    path = 1;
  }
  return parse_path(std::move(url), in.substr(path), true);
}

// --- other URLs: authority (user information, host, port) or an opaque path ----------------------

enum class State {
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  PathOrAuthority,
  Authority,
  Host,
  Port,
  PathStart,
};

/// A URL of any scheme but file: from the text after "<scheme>:".
std::optional<Url> parse_other(std::string scheme, std::string_view in) {
  Url url;
  url.scheme = std::move(scheme);
  const bool special = is_special(url.scheme);
  if (!special && (in.empty() || in.front() != '/')) {
    // An opaque path, e.g. "untitled:Untitled-1" or "mailto:a@b".
    url.opaque_path.emplace();
    const std::size_t end = std::min(in.find_first_of("?#"), in.size());
    for (const char c : in.substr(0, end))
      append_encoded(*url.opaque_path, static_cast<unsigned char>(c), c0_control_set);
    return parse_suffix(std::move(url), in.substr(end), special);
  }
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  // The text from `at` on (empty at or past the end).
  const auto from = [&](std::ptrdiff_t at) {
    return in.substr(static_cast<std::size_t>(std::min(at, n)));
  };
  State state = special ? State::SpecialAuthoritySlashes : State::PathOrAuthority;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  long port_value = 0;
  bool port_digits = false;

  // Non-special URLs start after their first slash.
  for (std::ptrdiff_t p = special ? 0 : 1;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(p)]) : kEof;
    const auto remaining_starts_with = [&](char ch) {
      return p + 1 < n && in[static_cast<std::size_t>(p + 1)] == ch;
    };
    switch (state) {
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
        return parse_path(std::move(url), from(p), special);
      }
      break;
    case State::Authority:
      if (c == '@') {
        if (at_sign_seen)
          buffer.insert(0, "%40");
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
        if (at_sign_seen && buffer.empty())
          return std::nullopt;
        p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
        buffer.clear();
        state = State::Host;
      } else {
        buffer += static_cast<char>(c);
      }
      break;
    case State::Host:
      if (c == ':' && !inside_brackets) {
        if (buffer.empty())
          return std::nullopt;
        url.host = parse_host(buffer, !special);
        if (!url.host)
          return std::nullopt;
        buffer.clear();
        state = State::Port;
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
        --p;
        if (special && buffer.empty())
          return std::nullopt;
        url.host = parse_host(buffer, !special);
        if (!url.host)
          return std::nullopt;
        buffer.clear();
        state = State::PathStart;
      } else {
        if (c == '[')
          inside_brackets = true;
        if (c == ']')
          inside_brackets = false;
        buffer += static_cast<char>(c);
      }
      break;
    case State::Port:
      if (is_digit(c)) {
        port_value = port_value * 10 + (c - '0');
        if (port_value > 65535)
          return std::nullopt;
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
    case State::PathStart:
      if (special) {
        return parse_path(std::move(url), from(c == '/' || c == '\\' ? p + 1 : p), special);
      }
      if (c == '?' || c == '#')
        return parse_suffix(std::move(url), from(p), special);
      if (c != kEof)
        return parse_path(std::move(url), from(c == '/' ? p + 1 : p), special);
      break;
    }
    if (p >= n)
      break;
  }
  return url;
}

std::optional<Url> parse(std::string_view text) {
  const std::string input = preprocess(text);
  if (input.empty() || !is_alpha(static_cast<unsigned char>(input[0])))
    return std::nullopt;
  std::size_t colon = 1;
  while (colon < input.size() &&
         (is_alpha(static_cast<unsigned char>(input[colon])) ||
          is_digit(static_cast<unsigned char>(input[colon])) || input[colon] == '+' ||
          input[colon] == '-' || input[colon] == '.'))
    ++colon;
  if (colon == input.size() || input[colon] != ':')
    return std::nullopt;
  std::string scheme = to_lower(std::string_view(input).substr(0, colon));
  const std::string_view rest = std::string_view(input).substr(colon + 1);
  if (scheme == "file")
    return parse_file(rest);
  return parse_other(std::move(scheme), rest);
}

std::string serialize_path(const Url &url) {
  if (url.opaque_path)
    return *url.opaque_path;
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
  if (!url)
    return std::nullopt;
  return serialize(*url);
}

std::string from_path(const std::filesystem::path &absolute) {
  std::string out = "file://";
  const std::string &native = absolute.native();
  if (native.empty() || native.front() != '/')
    out += '/';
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
  if (!parsed)
    return {};
  return serialize_path(*parsed);
}

} // namespace quillet::uri
