// Findings and fixes produced by the analysis, in protocol shape but free of any JSON.
// The server turns them into LSP diagnostics and code actions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/range.h"
#include "util/shared_text.h"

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
/// source; `kind` and the column counting stay inside the analysis and its command-line user.
/// The message and the source are shared texts: checks that report many findings with the same
/// text give them one copy.
struct Diagnostic {
  Range range;
  Severity severity = Severity::Error;
  SharedText message;
  SharedText source; // empty: none
  FindingKind kind = FindingKind::UndefinedMacro;
  /// True when the range's characters count code points (ranges computed by the macro grammar)
  /// rather than UTF-16 code units.
  bool code_point_columns = false;
  /// With `code_point_columns`: the characters count UTF-16 code units up to this one (where the
  /// scanned text starts on its line, as the editor counts) and code points after it.
  std::uint32_t code_point_base = 0;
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

/// A run of consecutive elements of one of the lists of `Findings`.
struct Run {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  friend bool operator==(const Run &, const Run &) = default;
};

/// A code action whose workspace edit changes exactly one document, the analysed one. It holds
/// no copies: its diagnostics are a run of `Findings::fixed` (indexes into
/// `Findings::diagnostics`) and its edits a run of `Findings::edits`, so a fix that a per-tag
/// action and the all-tags action share is stored once. The protocol object is built from
/// these records when an editor asks for it.
struct CodeAction {
  SharedText title;
  std::string_view kind; // "source" or "refactor", a static text
  FixKind fix = FixKind::Layout;
  Run diagnostics; // in Findings::fixed
  Run edits;       // in Findings::edits
  bool is_preferred = false;
  friend bool operator==(const CodeAction &, const CodeAction &) = default;
};

/// Diagnostics and code actions with the lists that the actions refer to.
struct Findings {
  std::vector<Diagnostic> diagnostics;
  std::vector<CodeAction> actions;
  std::vector<TextEdit> edits;
  std::vector<std::uint32_t> fixed;

  /// The edits of `action`.
  std::span<const TextEdit> edits_of(const CodeAction &action) const {
    return std::span<const TextEdit>(edits).subspan(action.edits.first, action.edits.count);
  }
  /// Indexes into `diagnostics` of the diagnostics that `action` fixes.
  std::span<const std::uint32_t> fixed_by(const CodeAction &action) const {
    return std::span<const std::uint32_t>(fixed).subspan(action.diagnostics.first,
                                                         action.diagnostics.count);
  }
  /// Adds `diagnostic` and an action that fixes it with the one edit `fix`.
  void add_fixed(Diagnostic diagnostic, SharedText title, std::string_view kind, FixKind fix_kind,
                 TextEdit fix, bool is_preferred);
  /// Moves everything of `other` behind what is here, its references adjusted.
  void append(Findings &&other);
};

/// What a formatting check returns.
using CheckResult = Findings;

} // namespace quillet
