// Findings and fixes produced by the analysis, in protocol shape but free of any JSON.
// The server turns them into LSP diagnostics and code actions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/range.h"

namespace quillet {

/// LSP DiagnosticSeverity values.
enum class Severity : std::uint8_t { Error = 1, Warning = 2, Information = 3, Hint = 4 };

/// What a finding is about, set by the analyser that makes it. Never sent to the editor: the
/// command-line checker names, selects and counts findings by it.
enum class FindingKind : std::uint8_t {
  UndefinedMacro,
  MissingArguments,
  UndefineInCondition,
  TagAlignment,
  Layout,
  LicenseHeader,
};

inline constexpr FindingKind kFindingKinds[] = {
    FindingKind::UndefinedMacro, FindingKind::MissingArguments, FindingKind::UndefineInCondition,
    FindingKind::TagAlignment,   FindingKind::Layout,           FindingKind::LicenseHeader,
};

/// The stable name of a kind: "undefined-macro", "missing-arguments", "undefine-in-condition",
/// "tag-alignment", "layout", "license-header".
std::string_view kind_name(FindingKind kind);
/// The kind named `name`, or absent.
std::optional<FindingKind> finding_kind(std::string_view name);

/// A diagnostic as published carries only range, severity, message and (formatting checks only)
/// source; `kind` and `code_point_columns` stay inside the analysis and its command-line user.
struct Diagnostic {
  Range range;
  Severity severity = Severity::Error;
  std::string message;
  std::optional<std::string> source;
  FindingKind kind = FindingKind::UndefinedMacro;
  /// True when the range's characters count code points (ranges computed by the macro grammar)
  /// rather than UTF-16 code units.
  bool code_point_columns = false;
  friend bool operator==(const Diagnostic &, const Diagnostic &) = default;
};

struct TextEdit {
  Range range;
  std::string new_text;
  friend bool operator==(const TextEdit &, const TextEdit &) = default;
};

/// Which fix a code action is, set by the check that offers it; never sent to the editor.
enum class FixKind : std::uint8_t {
  Layout,       ///< the whole document in its normal layout
  TagAlignment, ///< one tag's value moved to the common column
  AllTags,      ///< every misaligned tag at once
  LicenseHeader ///< the license header inserted or replaced
};

/// A code action whose workspace edit changes exactly one document (`uri`).
struct CodeAction {
  std::string title;
  std::string kind; // "source" or "refactor"
  FixKind fix = FixKind::Layout;
  std::vector<Diagnostic> diagnostics;
  std::string uri;
  std::vector<TextEdit> edits;
  bool is_preferred = false;
  friend bool operator==(const CodeAction &, const CodeAction &) = default;
};

/// What a formatting check returns.
struct CheckResult {
  std::vector<Diagnostic> diagnostics;
  std::vector<CodeAction> actions;
};

} // namespace quillet
