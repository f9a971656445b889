// Reading a profile's macro definition files into a macro table. Problems go to `err`
// (standard error in the server), one line each. Runs on the caller's thread; the table belongs
// to the caller alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "model/config.h"
#include "model/macros/macros.h"
#include "util/range.h"

namespace quillet {

/// Adds every definition found under `macros.path` to `table`. Returns false when it stopped at
/// a path entry whose metadata could not be read; the table keeps what was added before.
bool load(const Macros &macros, Macroses &table, std::ostream &err);

namespace loader {

/// Largest macro file read, in bytes. Real macro files are far smaller (rpm's own largest is
/// about 42 KiB); reading stops with "file too large" past this size, so a path such as
/// /proc/self or a huge sparse file costs a bounded amount of time and memory.
inline constexpr std::size_t max_file_size = std::size_t{4} << 20;

/// One definition cut out of a macro file. `range` runs from the definition's first line,
/// character 0, to its last line, character = the name's length in bytes.
struct Definition {
  std::string name;
  std::string body;
  Range range;
  friend bool operator==(const Definition &, const Definition &) = default;
};

/// The line-by-line state of one macro file: feed it every line (without its line end) in
/// order; it returns a definition when one ends on that line. Definitions with an empty name
/// are dropped, and a line of only blanks outside a definition counts as blank.
class DefinitionReader {
public:
  std::optional<Definition> feed(std::string_view line);

private:
  std::uint32_t line_number_ = 0;
  std::uint32_t depth_ = 0;
  std::uint32_t start_line_ = 0;
  bool started_ = false;
  std::string text_;
};

/// Adds the definitions of the macro file `path` to `table`, each with the file's URI. Returns
/// the error that ended reading (open or read failure, a file over `max_file_size`, text that is
/// not UTF-8, no URI), or an
/// empty error code; definitions read before an error stay in the table.
std::error_code read(const std::filesystem::path &path, Macroses &table);

/// The macro name of a definition's text: the first word of its first line after leading "%"
/// signs, cut before its last "(". Possibly empty.
std::string name(std::string_view text);

/// The body of a definition's text: everything after the first ASCII blank of the first line,
/// leading white space removed, tabs widened to four spaces.
std::string strip(std::string_view text);

} // namespace loader
} // namespace quillet
