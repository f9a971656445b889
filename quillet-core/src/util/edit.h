// Applying text edits whose positions count UTF-16 code units, as an editor does.
// Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostic/diagnostic.h"

namespace quillet {

/// `text` with all `edits` applied; every range refers to the original `text` and is converted
/// by `position_to_offset` (util/position.h). Absent when two edits overlap or a position is
/// invalid.
std::optional<std::string> apply_edits(std::string_view text, const std::vector<TextEdit> &edits);

} // namespace quillet
