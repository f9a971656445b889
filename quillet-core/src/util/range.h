// Protocol positions and ranges as the analysis records them.
//
// `line` is zero-based. `character` is zero-based and counts UTF-16 code units on the line,
// except where a comment says otherwise (offsets computed by the macro grammar count code
// points). Plain values, no threading concerns.
#pragma once

#include <compare>
#include <cstdint>

namespace quillet {

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend auto operator<=>(const Position &, const Position &) = default;
};

struct Range {
  Position start;
  Position end;
  friend bool operator==(const Range &, const Range &) = default;
};

} // namespace quillet
