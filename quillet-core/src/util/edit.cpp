// Applying text edits whose positions count UTF-16 code units, as an editor does.
#include "util/edit.h"

#include <algorithm>

#include "util/utf8.h"

namespace quillet {

namespace {

/// The byte offset of `character` within the line [line_start, line_end) of `text`.
std::optional<std::size_t> offset_in_line(std::string_view text, std::size_t line_start,
                                          std::size_t line_end, std::uint32_t character) {
  const utf8::Utf16Walk walk =
      utf8::walk_utf16(text.substr(line_start, line_end - line_start), character);
  if (walk.units > character)
    return std::nullopt;
  return line_start + walk.bytes;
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
  return offset_in_line(text, line_start, line_end, position.character);
}

std::optional<std::string> apply_edits(std::string_view text, std::vector<TextEdit> edits) {
  struct Span {
    std::size_t start, end;
    const std::string *new_text;
  };
  // Line starts are found once, so that each position costs only the walk along its own line.
  std::vector<std::size_t> starts{0};
  for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', nl + 1))
    starts.push_back(nl + 1);
  auto offset = [&](Position position) -> std::optional<std::size_t> {
    if (position.line >= starts.size())
      return text.size();
    const std::size_t line_start = starts[position.line];
    const std::size_t line_end =
        position.line + 1 < starts.size() ? starts[position.line + 1] - 1 : text.size();
    return offset_in_line(text, line_start, line_end, position.character);
  };
  std::vector<Span> spans;
  spans.reserve(edits.size());
  for (const TextEdit &edit : edits) {
    const auto start = offset(edit.range.start);
    const auto end = offset(edit.range.end);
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
  // At most `units` characters are passed, so the count fits.
  return static_cast<std::uint32_t>(utf8::walk_utf16(line, units).chars);
}

} // namespace quillet
