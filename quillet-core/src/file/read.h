// Safe whole-file reading and UTF-8 validation for configuration and macro files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quillet::file {

/// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(std::string_view text);

/// Length of the longest prefix of `text` made of whole, well-formed UTF-8 sequences. When
/// `cut_short` is given it tells whether the rest is a valid sequence cut off by the end of
/// `text` (true) rather than malformed or empty (false).
std::size_t utf8_prefix(std::string_view text, bool *cut_short);

/// Opens `path` for reading without blocking on FIFOs or devices and without leaking the
/// descriptor into children. Returns the descriptor, or -1 with `ec` set. Anything that is not
/// a regular file after opening is refused with EINVAL-like `ec` (invalid_argument) unless
/// `regular_only` is false.
int open_for_reading(const std::filesystem::path &path, std::error_code &ec,
                     bool regular_only = true);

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
