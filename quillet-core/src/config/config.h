// Loading the process-wide configuration file, once, and the TOML mapping of the configuration
// types. Everything but `load` is a pure helper or works on an explicit path, for tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/config.h"

namespace quillet::config {

/// The configuration file for the given environment values (either may be null):
/// `xdg_config_home` when it is an absolute path, else `home`/.config, joined with
/// quillet-workspace/config.toml. Absent when neither yields a directory.
std::optional<std::filesystem::path> config_file(const char *xdg_config_home, const char *home);

/// The configuration file of this process: XDG_CONFIG_HOME, else the home directory from HOME
/// or the password database. Absent when no home directory can be determined.
std::optional<std::filesystem::path> config_file();

/// Reads the configuration from `file`, first writing the built-in default there (directories
/// included) when `file` does not exist. Any read or parse failure gives the built-in default;
/// an existing file is never rewritten. Reports nothing.
Config init(const std::filesystem::path &file);

/// A configuration from TOML text: defaults for absent keys, unknown keys ignored. Absent when
/// the text is not TOML or a value has the wrong type.
std::optional<Config> parse(std::string_view text);

/// The text of the configuration file that `init` writes: the built-in default as TOML.
std::string_view default_file();

/// The process-wide configuration. The first call (or group of concurrent first calls) runs
/// `init` once on `config_file()`; later calls return the stored value at once. With no home
/// directory it writes "Не удалось определить директорию для конфига" to standard error once and
/// keeps the built-in default. Thread-safe; the result is never changed afterwards.
const Config &load();

} // namespace quillet::config
