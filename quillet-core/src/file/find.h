// Finding the regular files under a macro path entry. Problems below the entry itself go to
// `err`, one line each; nothing here follows a symbolic link found inside a directory tree.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillet::file {

/// The regular files under `root`: `root` itself when it is a regular file (symbolic links
/// followed), else every regular file in the tree below it, depth-first, the subdirectory found
/// last visited first, files of one directory in listing order. Fails (returns nullopt with
/// `ec` set, writing nothing) only when the metadata of `root` cannot be read. `filter` is an
/// extension without its leading dots; empty accepts every file.
std::optional<std::vector<std::filesystem::path>> find(const std::filesystem::path &root,
                                                       std::string_view filter, std::ostream &err,
                                                       std::error_code &ec);

/// `path` when it passes `filter` and can be opened for reading (never blocking, regular files
/// only); nullopt with `ec` clear when it fails the filter; nullopt with `ec` set when opening
/// fails.
std::optional<std::filesystem::path> is_file_readable(const std::filesystem::path &path,
                                                      std::string_view filter, std::error_code &ec);

/// `text` between double quotes with string-literal escapes: a backslash before `"` and `\`,
/// \t \r \n \0, \u{..} for other control characters, \xNN for bytes that are not UTF-8.
std::string quoted(std::string_view text);

/// Writes one problem line: `prefix`, the quoted path, ": ", the error's text, a line feed.
void report(std::ostream &err, std::string_view prefix, const std::filesystem::path &path,
            const std::error_code &ec);

} // namespace quillet::file
