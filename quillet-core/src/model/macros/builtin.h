// The built-in handlers of the directives that change the macro table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "util/range.h"

namespace quillet {

struct Status;

/// %define / %global: with two or more arguments, defines the first as the others joined with
/// " ", in the document (is_spec) at `range`. Fewer arguments: nothing. Returns nothing.
std::optional<std::string> define(Status &status, std::vector<std::string> args,
                                  const Range &range);
/// Same as `define`.
std::optional<std::string> global(Status &status, std::vector<std::string> args,
                                  const Range &range);
/// %undefine: removes the first argument's name from the table, if any. Returns nothing.
std::optional<std::string> undefine(Status &status, std::vector<std::string> args,
                                    const Range &range);

} // namespace quillet
