// Findings and fixes produced by the analysis, in protocol shape but free of any JSON.
// The server turns them into LSP diagnostics and code actions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/range.h"

namespace quillet {

/// LSP DiagnosticSeverity values.
enum class Severity : std::uint8_t { Error = 1, Warning = 2, Information = 3, Hint = 4 };

/// A diagnostic carries only range, severity, message and (formatting checks only) source.
struct Diagnostic {
  Range range;
  Severity severity = Severity::Error;
  std::string message;
  std::optional<std::string> source;
  friend bool operator==(const Diagnostic &, const Diagnostic &) = default;
};

struct TextEdit {
  Range range;
  std::string new_text;
  friend bool operator==(const TextEdit &, const TextEdit &) = default;
};

/// A code action whose workspace edit changes exactly one document (`uri`).
struct CodeAction {
  std::string title;
  std::string kind; // "source" or "refactor"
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
