// Where each line of a text starts, so that a line is found by its number without scanning the
// text from its start. Built once per analysed text; plain value, no threading concerns.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillet {

class LineIndex {
public:
  LineIndex() = default;
  /// The index of `text`: lines end at line feeds.
  explicit LineIndex(std::string_view text);

  /// The zero-based line `line` of `text` (the text the index was built from): lines end at a
  /// line feed, and a carriage return right before that line feed is not part of the line.
  /// Absent when the text has fewer lines.
  std::optional<std::string_view> line(std::string_view text, std::uint32_t line) const;

private:
  /// Byte offset of the start of every line after the first; empty for texts too large for
  /// 32-bit offsets, which are then scanned.
  std::vector<std::uint32_t> starts_;
  bool scan_ = false;
};

} // namespace quillet
