// A profile made from the machine's own rpm: the macro files rpm reads at start, in its order, as
// a TOML profile table, printed or appended to a configuration file.
#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::check::rpm_profile {

/// The value of the "Macro path:" line of `rpm --showrc` output; absent without one.
std::optional<std::string> macro_path_of_showrc(std::string_view showrc);

/// The distinct macro names used as `%{name}` or `%name` in `macro_path`, in order of appearance.
std::vector<std::string> macro_names(std::string_view macro_path);

/// How the entries of a macro path are expanded.
struct Expansion {
  /// Values of the macros used in the path (from `rpm --eval`), such as `_target`.
  std::map<std::string, std::string> macros;
  /// The home directory that a leading `~` stands for; rpm expands `~` only when HOME is set
  /// and not empty.
  std::optional<std::string> home;
};

/// The macro files of `macro_path` in the order rpm loads them: the entries separated by ":",
/// their macros replaced, a leading "~" expanded, glob patterns expanded (in byte order, each
/// pattern on its own), backup files (*.rpmnew, *.rpmsave, *.rpmorig) left out. Only absolute
/// paths of readable regular files are kept, each once, so a profile never stops loading at a
/// missing entry. Every entry that gives no file is explained in `notes`, if given.
std::vector<std::string> macro_files(std::string_view macro_path, const Expansion &expansion,
                                     std::vector<std::string> *notes = nullptr);

/// Why `name` cannot be a profile name (empty, not UTF-8, control characters); absent when it
/// can.
std::optional<std::string> invalid_name(std::string_view name);

/// `name` as a TOML key: bare when it is made of ASCII letters, digits, "-" and "_", otherwise a
/// quoted string.
std::string toml_key(std::string_view name);

/// The TOML table of the profile `name` whose `macros.path` lists `files`.
std::string profile_table(std::string_view name, const std::vector<std::string> &files);

/// `config_text` with `table` appended after a blank line; the existing text stays byte for
/// byte, a missing final line feed is added first.
std::string append_table(std::string_view config_text, std::string_view table);

struct Request {
  std::string name;
  /// The configuration file to append to (`--config`); the server's own file when absent.
  std::optional<std::string> config;
  bool write = false;
};

/// The whole --print-rpm-profile action: asks rpm (found on PATH) for its macro path, prints the
/// table on `out` and with `write` appends it to the configuration file. Messages go to `err`.
/// Returns the exit status: 0, or 2 for every failure (no rpm, a taken name, ...).
int run(const Request &request, std::ostream &out, std::ostream &err);

} // namespace quillet::check::rpm_profile
