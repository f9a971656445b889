// Diagnostics that more than one analyser builds.
#pragma once

#include <string_view>

#include "model/diagnostic/diagnostic.h"
#include "util/range.h"

namespace quillet {

/// Error diagnostic for a directive (or conditional definition) that lacks its arguments.
Diagnostic macros_deficiency_arguments(std::string_view name, Range range);

} // namespace quillet
