// Which route takes a statement: the tag, section, directive or conditional handler, or none.
// Each route has a line pattern and the names it takes; the first route whose pattern matches
// with a name it takes wins. Pure functions over shared read-only tables; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include "model/status/parser/patterns.h"
#include "model/unit/statement.h"

namespace quillet {

/// The route chosen for a statement.
struct RouteChoice {
  /// True when some route's pattern matched, whether or not its route took the statement.
  bool matched = false;
  /// The match of the route that takes the statement; absent when none does.
  std::optional<LineMatch> match;
  /// The route that takes it (Tag, Section, Directive or Condition) when `match` is present.
  StatementKind kind = StatementKind::Plain;
};

/// The route of a statement `text` whose head (`line_head(text)`) is not `None`: then no
/// pattern matches and no route takes it, which the caller tells without a `RouteChoice`. The
/// head spares the patterns of the routes that cannot take the statement.
RouteChoice choose_route(std::string_view text, const LineHead &head);

/// The route of a statement `text`.
RouteChoice choose_route(std::string_view text);

} // namespace quillet
