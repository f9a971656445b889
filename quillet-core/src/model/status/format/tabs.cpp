// Indentation check: computes the normal layout of a document and offers it as a whole-document
// replacement when the text differs from it.
#include "model/status/format/tabs.h"

#include <cstdint>
#include <limits>

#include "util/utf8.h"

namespace quillet::formatting {

namespace {

constexpr std::string_view kMessage =
    "Файл содержит некорректные отступы. Приведение к стандарту: 4 пробела, LF, без хвостов.";
constexpr std::string_view kTitle = "Привести документ к стандарту (4 пробела, LF, без хвостов)";
constexpr std::size_t kTabWidth = 4;
constexpr std::size_t kIndentUnit = 4;

void append_line(std::string &out, std::string_view line) {
  std::size_t width = 0;
  for (const char ch : line) {
    if (ch == '\t') {
      width += kTabWidth;
    } else if (ch == ' ') {
      width += 1;
    } else {
      break;
    }
  }
  const std::string_view content = utf8::trim(line);
  if (content.empty()) {
    return;
  }
  const std::size_t level = (width + kIndentUnit - 1) / kIndentUnit;
  out.append(level * kIndentUnit, ' ');
  out.append(content);
}

} // namespace

std::string normal_form(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    // A carriage return before the line feed belongs to the line end. It is Unicode white
    // space too, so the trim would drop it anyway; folding it here keeps that explicit.
    if (end < text.size() && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (!first) {
      out.push_back('\n');
    }
    first = false;
    append_line(out, line);
    start = next;
  }
  while (!out.empty() && out.back() == '\n') {
    out.pop_back();
  }
  out.push_back('\n');
  return out;
}

CheckResult tabs(std::string_view text) {
  std::string normal = normal_form(text);
  if (normal == text) {
    return {};
  }
  Diagnostic diagnostic{.range = {},
                        .severity = Severity::Information,
                        .message = std::string(kMessage),
                        .source = "quillet-server"};
  constexpr Position kFarEnd{.line = std::numeric_limits<std::uint32_t>::max(), .character = 0};
  CheckResult result;
  result.add_fixed(std::move(diagnostic), std::string(kTitle), "source",
                   TextEdit{.range = {.start = {}, .end = kFarEnd}, .new_text = std::move(normal)},
                   true);
  return result;
}

} // namespace quillet::formatting
