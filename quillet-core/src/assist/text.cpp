// Picking one line of a document for the editor assistance requests.
#include "assist/text.h"

namespace quillet::assist {

std::optional<std::string_view> line_at(std::string_view text, std::uint32_t line) {
  std::size_t start = 0;
  for (std::uint32_t i = 0; i < line; ++i) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) {
      return std::nullopt;
    }
    start = feed + 1;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) {
    end = text.size();
  } else if (end > start && text[end - 1] == '\r') {
    --end;
  }
  return text.substr(start, end - start);
}

} // namespace quillet::assist
