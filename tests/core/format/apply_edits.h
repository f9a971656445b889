// Test helper: applies LSP text edits to a text the way an editor does.
//
// Lines end at "\r\n", "\n" or "\r"; characters count UTF-16 code units; a character past the end
// of its line clamps to the line's end (before its terminator) and a line past the last one
// clamps to the end of the text. All edits refer to the original text and must not overlap.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/diagnostic/diagnostic.h"

namespace quillet::testing {

/// `text` with `edits` applied. Records a test failure for a position inside a surrogate pair,
/// for overlapping edits and for a range whose end precedes its start.
std::string apply_edits(std::string_view text, const std::vector<TextEdit> &edits);

/// The edits of `action` applied to `text`.
std::string apply_action(std::string_view text, const CodeAction &action);

} // namespace quillet::testing
