// Checking one spec file the way the server analyses an opened document, and fixing it with the
// formatting checks' code actions. Each call works on its own copy of the profile; safe to run
// on several threads at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/diagnostic/diagnostic.h"
#include "model/macros/macros.h"

namespace quillet::check {

/// The profile every file is checked under: loaded once, copied into each file's state.
struct Setup {
  Profile profile;
  Macroses macros;
};

struct FileResult {
  std::string path;
  std::string uri;
  /// Set when the file could not be read, fixed or written.
  std::optional<std::string> error;
  /// The analysed text (after fixing, when fixes were applied).
  std::string text;
  /// Diagnostics of `text`, sorted by position (stable for equal positions).
  std::vector<Diagnostic> diagnostics;
  /// With --fix or --diff: the fixed text when it differs from the file.
  std::optional<std::string> fixed;
};

enum class FixMode { None, Write, Diff };

/// Analyses the file at `path` under `setup`; with a fix mode also applies the formatting fixes
/// (and with FixMode::Write writes the file back atomically).
FileResult check_file(const std::string &path, const Setup &setup, FixMode mode);

/// The text after applying the formatting code actions until none is left, or absent when an
/// action's edits overlap or do not apply.
std::optional<std::string> fix_text(const std::string &uri, const std::string &text,
                                    const Setup &setup);

} // namespace quillet::check
