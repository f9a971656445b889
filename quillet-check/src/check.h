// Checking one spec file the way the server analyses an opened document, and fixing it with the
// formatting checks' code actions. Every file's state layers its own definitions over one
// shared, read-only table of the profile's macro files; safe to run on several threads at once.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "model/config.h"
#include "model/diagnostic/diagnostic.h"
#include "model/macros/macros.h"

namespace quillet::check {

/// Files larger than this are refused rather than read.
inline constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

/// The profile every file is checked under: loaded once; `macros` is a layered table
/// (`Macroses::layered`), so copying it into a file's state copies no definition.
struct Setup {
  Profile profile;
  Macroses macros;
};

/// Which finding kinds are shown; the others are neither printed nor counted.
struct Selection {
  bool shown[std::size(kFindingKinds)] = {true, true, true, true, true, true};
  bool shows(FindingKind kind) const { return shown[static_cast<std::size_t>(kind)]; }
};

enum class FixMode { None, Write, Diff };

/// What the run does to each file beside checking it.
struct Fixing {
  FixMode mode = FixMode::None;
  /// The fixes applied, by the kind of finding they remove (layout, tag-alignment,
  /// license-header).
  Selection kinds;
};

struct FileResult {
  std::string path;
  std::string uri;
  /// Set when the file could not be read, fixed or written.
  std::optional<std::string> error;
  /// The analysed text (after fixing, when fixes were applied).
  std::string text;
  /// Diagnostics of `text` of the selected kinds, sorted by position (stable for equal ones).
  std::vector<Diagnostic> diagnostics;
  /// With --fix or --diff: the fixed text when it differs from the file.
  std::optional<std::string> fixed;
};

/// The fix kind that removes findings of `kind`, if any.
std::optional<FixKind> fix_for(FindingKind kind);

/// Reads and analyses the file at `path`; with a fix mode also applies the fixes of the chosen
/// kinds (and with FixMode::Write replaces the file safely with `replace_file`).
FileResult check_file(const std::string &path, const Setup &setup, const Fixing &fixing,
                      const Selection &selection);

/// The same for a text that did not come from a file of its own (standard input): nothing is
/// written; a fixed text is left in `fixed`.
FileResult check_text(const std::string &path, std::string text, const Setup &setup,
                      const Fixing &fixing, const Selection &selection);

/// The text after applying the chosen fixes until none is left, or absent when an action's edits
/// overlap or do not apply.
std::optional<std::string> fix_text(const std::string &uri, const std::string &text,
                                    const Setup &setup, const Selection &kinds);

} // namespace quillet::check
