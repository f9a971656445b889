// Safe whole-file reading for configuration and macro files, and the well-formed UTF-8 prefix
// of a line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "util/unique_fd.h"

namespace quillet::file {

/// Length of the longest prefix of `text` made of whole, well-formed UTF-8 sequences (the rule
/// of utf8::is_valid). When `cut_short` is given it tells whether the rest is a valid sequence
/// cut off by the end of `text` (true) rather than malformed or empty (false).
std::size_t utf8_prefix(std::string_view text, bool *cut_short);

/// Opens `path` for reading without blocking on FIFOs or devices and without leaking the
/// descriptor into children. Returns the descriptor, or none with `ec` set. Anything that is not
/// a regular file after opening is refused with EINVAL-like `ec` (invalid_argument).
UniqueFd open_for_reading(const std::filesystem::path &path, std::error_code &ec);

/// The whole content of the regular file `path`, at most `limit` bytes; absent when it cannot be
/// opened or read, is not a regular file, or is larger than `limit`.
std::optional<std::string> read_all(const std::filesystem::path &path, std::size_t limit);

/// The same, with the reason of a failure in `ec`: the error of opening or reading,
/// `invalid_argument` for anything but a regular file, `file_too_large` past `limit`.
std::optional<std::string> read_all(const std::filesystem::path &path, std::size_t limit,
                                    std::error_code &ec);

/// Everything readable from the open descriptor `fd` until its end, at most `limit` bytes
/// (`file_too_large` past it). The descriptor stays open.
std::optional<std::string> read_descriptor(int fd, std::size_t limit, std::error_code &ec);

} // namespace quillet::file
