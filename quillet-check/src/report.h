// What quillet-check prints for one checked file, in each output format. Built on the worker
// that checked the file, so that only the printed text waits for its turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"

namespace quillet::check {

enum class Format { Text, Json, Sarif, Github };

struct FileReport {
  std::string out; ///< for standard output
  std::string err; ///< for standard error
  std::size_t by_severity[5] = {};
  std::size_t by_kind[std::size(kFindingKinds)] = {};
  bool failing = false;
  bool io_error = false;
};

struct ReportSettings {
  Format format = Format::Text;
  /// Findings of this severity level (1 error … 4 hint) or above fail the run.
  int fail_on = 2;
  FixMode mode = FixMode::None;
  bool quiet = false;
};

FileReport report_file(const FileResult &result, const ReportSettings &settings);

/// The SARIF log around the results: everything before the first result and after the last.
std::string sarif_head();
std::string sarif_tail();

/// GitHub workflow command escaping, of a message and of a property value.
std::string github_escape(std::string_view text, bool property);

} // namespace quillet::check
