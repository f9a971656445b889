// Diagnostics that more than one analyser builds.
#pragma once

#include <string>
#include <string_view>

#include "model/diagnostic/diagnostic.h"
#include "model/macros/parser.h"
#include "util/range.h"

namespace quillet {

/// Error diagnostic for a directive (or conditional definition) that lacks its arguments.
Diagnostic macros_deficiency_arguments(std::string_view name, Range range);

/// `text` with the span of `use` (characters counted from the start of `text`, clamped to its
/// end) replaced by `value` trimmed of white space at both ends.
std::string replace_macro(std::string_view text, const Type &use, std::string_view value);

} // namespace quillet
