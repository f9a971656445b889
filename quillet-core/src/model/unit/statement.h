// One logical line of a spec document and its classification.
#pragma once

#include <cstdint>
#include <string>

namespace quillet {

enum class StatementKind : std::uint8_t {
  Tag = 0,
  Empty = 1,
  Plain = 2,
  Section = 3,
  Comment = 4,
  Directive = 5,
  Condition = 6,
};

struct Statement {
  /// Raw physical lines exactly as in the document, each with its line feed.
  std::string text;
  StatementKind kind = StatementKind::Plain;
  friend bool operator==(const Statement &, const Statement &) = default;
};

} // namespace quillet
