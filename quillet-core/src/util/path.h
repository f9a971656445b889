// File paths to file:// URIs for macro definition files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace quillet {

/// The file:// URI of the canonical form of `path` (symbolic links resolved). Absent with `ec`
/// set when the path cannot be canonicalised.
std::optional<std::string> to_uri(const std::filesystem::path &path, std::error_code &ec);

} // namespace quillet
