// Editor assistance computed from a document's last analysis: hover text, completion items and
// the definition of a macro on a line. Callers hold the document store's read lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/status/status.h"
#include "util/range.h"

namespace quillet {

/// Markdown hover text at `position` (character in UTF-16 code units), or nothing.
std::optional<std::string> hover(const Status &status, Position position);

struct CompletionItem {
  std::string_view label_prefix; // "%{" for macros, empty for keywords
  std::string_view label;        // macro name or keyword
  std::string_view label_suffix; // "}" for macros
  int kind = 0;                  // 6 Variable, 14 Keyword
  std::string_view detail;
  std::string_view documentation;
  std::string_view insert_text; // keyword snippet; for macros the label is inserted
  bool snippet = false;         // insertTextFormat 2 when true, absent otherwise
};

/// Every macro of the table in name order, then every catalogue entry. The views point into
/// `status` and the static catalogue: use them while the read lock is held.
std::vector<CompletionItem> completion(const Status &status);

struct Location {
  std::string uri;
  Range range;
  friend bool operator==(const Location &, const Location &) = default;
};

/// Where the first defined macro named on line `line` is defined, or nothing.
std::optional<Location> definition(const Status &status, std::uint32_t line);

} // namespace quillet
