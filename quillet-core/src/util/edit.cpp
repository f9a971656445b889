#include "util/edit.h"

#include <algorithm>

namespace quillet {
namespace {

/// Length in bytes of the UTF-8 sequence starting at `s[i]` and its UTF-16 length; an invalid
/// or truncated sequence is one byte, one unit.
struct Step {
  std::size_t bytes;
  std::uint32_t units;
};

Step step_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = 1;
  if (b >= 0xF0 && b <= 0xF4)
    len = 4;
  else if (b >= 0xE0)
    len = 3;
  else if (b >= 0xC2 && b <= 0xDF)
    len = 2;
  if (len == 1 || i + len > s.size())
    return {1, 1};
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
      return {1, 1};
  return {len, len == 4 ? 2u : 1u};
}

} // namespace

std::optional<std::size_t> byte_offset(std::string_view text, Position position) {
  std::size_t line_start = 0;
  for (std::uint32_t l = 0; l < position.line; ++l) {
    const auto nl = text.find('\n', line_start);
    if (nl == std::string_view::npos)
      return text.size();
    line_start = nl + 1;
  }
  auto line_end = text.find('\n', line_start);
  if (line_end == std::string_view::npos)
    line_end = text.size();
  std::size_t i = line_start;
  std::uint32_t units = 0;
  while (i < line_end && units < position.character) {
    const Step st = step_at(text, i);
    if (units + st.units > position.character)
      return std::nullopt;
    units += st.units;
    i += st.bytes;
  }
  return i;
}

std::optional<std::string> apply_edits(std::string_view text, std::vector<TextEdit> edits) {
  struct Span {
    std::size_t start, end;
    const std::string *new_text;
  };
  std::vector<Span> spans;
  spans.reserve(edits.size());
  for (const TextEdit &edit : edits) {
    const auto start = byte_offset(text, edit.range.start);
    const auto end = byte_offset(text, edit.range.end);
    if (!start || !end || *end < *start)
      return std::nullopt;
    spans.push_back({*start, *end, &edit.new_text});
  }
  std::stable_sort(spans.begin(), spans.end(),
                   [](const Span &a, const Span &b) { return a.start < b.start; });
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const Span &span : spans) {
    if (span.start < at)
      return std::nullopt;
    out.append(text.substr(at, span.start - at));
    out.append(*span.new_text);
    at = span.end;
  }
  out.append(text.substr(at));
  return out;
}

std::uint32_t utf16_to_code_points(std::string_view line, std::uint32_t units) {
  std::uint32_t seen = 0;
  std::uint32_t points = 0;
  std::size_t i = 0;
  while (i < line.size() && seen < units) {
    const Step st = step_at(line, i);
    seen += st.units;
    i += st.bytes;
    ++points;
  }
  return points;
}

} // namespace quillet
