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

/// A code action with its own copies of its diagnostics and edits, as an editor receives it.
struct FullAction {
  std::string title;
  std::string kind;
  FixKind fix = FixKind::Layout;
  std::vector<Diagnostic> diagnostics;
  std::vector<TextEdit> edits;
  bool is_preferred = false;
};

/// Findings with every action in full.
struct FullFindings {
  std::vector<Diagnostic> diagnostics;
  std::vector<FullAction> actions;
};

FullAction full(const Findings &findings, const CodeAction &action);
FullFindings full(const Findings &findings);

/// The edits of `action` applied to `text`.
std::string apply_action(std::string_view text, const FullAction &action);

} // namespace quillet::testing
