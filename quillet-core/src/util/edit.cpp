// Applying text edits whose positions count UTF-16 code units, as an editor does.
#include "util/edit.h"

#include <algorithm>

#include "util/position.h"

namespace quillet {

std::optional<std::string> apply_edits(std::string_view text, const std::vector<TextEdit> &edits) {
  struct Span {
    std::size_t start, end;
    const std::string *new_text;
  };
  // Line starts are found once, so that each position costs only the walk along its own line.
  const LineIndex lines(text);
  std::vector<Span> spans;
  spans.reserve(edits.size());
  for (const TextEdit &edit : edits) {
    const auto start = lines.offset(text, edit.range.start);
    const auto end = lines.offset(text, edit.range.end);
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

} // namespace quillet
