// URL parsing and serialisation for document and macro file URIs.
#include "util/uri.h"

namespace quillet::uri {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void percent_encode(std::string &out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

/// Bytes that a file path segment written into a URL must have percent-encoded: the path
/// percent-encode set plus "%" and "\" (which the parser would read as an escape or a slash).
bool in_path_segment_set(unsigned char c) {
  switch (c) {
  case ' ': case '"': case '#': case '<': case '>': case '?': case '`': case '{': case '}':
  case '%': case '\\':
    return true;
  default:
    return c < 0x20 || c >= 0x7F;
  }
}

} // namespace

std::optional<std::string> normalize(std::string_view text) { return std::string(text); }

std::string from_path(const std::filesystem::path &absolute) {
  std::string out = "file://";
  const std::string &native = absolute.native();
  for (const char ch : native) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '/' && in_path_segment_set(c)) {
      percent_encode(out, c);
    } else {
      out += ch;
    }
  }
  if (native.empty() || native.front() != '/') out.insert(7, 1, '/');
  return out;
}

std::string path_of(std::string_view) { return {}; }

} // namespace quillet::uri
