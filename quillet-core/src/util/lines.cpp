// Building and reading the line index.
#include "util/lines.h"

#include <cstring>
#include <limits>

namespace quillet {

LineIndex::LineIndex(std::string_view text) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    scan_ = true;
    return;
  }
  const char *data = text.data();
  const char *end = data + text.size();
  for (const char *at = data; at < end;) {
    const void *feed = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (feed == nullptr) {
      break;
    }
    at = static_cast<const char *>(feed) + 1;
    starts_.push_back(static_cast<std::uint32_t>(at - data));
  }
  starts_.shrink_to_fit();
}

std::optional<std::string_view> LineIndex::line(std::string_view text, std::uint32_t line) const {
  std::size_t start = 0;
  if (scan_) {
    for (std::uint32_t i = 0; i < line; ++i) {
      const std::size_t feed = text.find('\n', start);
      if (feed == std::string_view::npos) {
        return std::nullopt;
      }
      start = feed + 1;
    }
  } else if (line > 0) {
    // Line k reads starts_[k-1], so line == starts_.size() is still valid: it is the line after
    // the last feed.
    if (line > starts_.size()) {
      return std::nullopt;
    }
    start = starts_[line - 1];
  }
  if (start > text.size()) {
    return std::nullopt;
  }
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) {
    end = text.size();
  } else if (end > start && text[end - 1] == '\r') {
    --end;
  }
  return text.substr(start, end - start);
}

} // namespace quillet
