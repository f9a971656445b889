// One logical line of a spec document and its classification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

/// A statement is a run of whole physical lines of the document text, kept as its byte span so
/// that splitting copies nothing.
struct Statement {
  /// Bytes [`begin`, `end`) of the document text: raw physical lines exactly as in the
  /// document, each with its line feed.
  std::size_t begin = 0;
  std::size_t end = 0;
  StatementKind kind = StatementKind::Plain;
  /// Zero-based document line of its first physical line (saturated at the largest value).
  std::uint32_t line = 0;

  /// The statement's lines, from the document `text` that it was split from.
  [[nodiscard]] std::string_view text(std::string_view document) const {
    return document.substr(begin, end - begin);
  }
  friend bool operator==(const Statement &, const Statement &) = default;
};

} // namespace quillet
