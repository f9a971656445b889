// The macro expression grammar: finds the outermost macro uses of a text, left to right.
// Pure function; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/range.h"

namespace quillet {

enum class MacroKind : std::uint8_t {
  Shell = 0,        // %(command)
  Simple = 1,       // %name
  Braced = 2,       // %{name}
  Parametric = 3,   // %{name arguments}
  Expr = 4,         // %[expression]
  IfDefined = 5,    // %{?name} / %{?name:value}
  IfNotDefined = 6, // %{!?name} / %{!?name:value}
};

/// One macro use. `range` lines are document lines (the given line plus line breaks in the
/// text); characters count code points from the start of their line within the text.
struct Type {
  std::string name;
  std::vector<std::string> args;
  Range range;
  MacroKind kind = MacroKind::Simple;
  friend bool operator==(const Type &, const Type &) = default;
};

namespace macros {

/// Macro uses of `text` whose first line is document line `line`.
std::vector<Type> parse(std::uint32_t line, std::string_view text);

/// One macro use and the bytes of the text it occupies, for callers that edit the text.
struct Use {
  Type type;
  std::size_t begin = 0; ///< byte offset of its '%'
  std::size_t end = 0;   ///< byte offset just past the form
};

/// The same uses as `parse`, each with its byte span in `text`.
std::vector<Use> scan(std::uint32_t line, std::string_view text);

} // namespace macros

} // namespace quillet
