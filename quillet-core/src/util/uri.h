// URL handling for document and macro file URIs, following the WHATWG URL standard's
// parsing and serialisation for the cases an editor sends. Pure functions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::uri {

/// The normalised serialisation of `text` parsed as an absolute URL (lower-case scheme and host,
/// file://localhost/ as file:///, dot segments resolved, disallowed path characters
/// percent-encoded, existing escapes kept). Absent when `text` is no absolute URL.
std::optional<std::string> normalize(std::string_view text);

/// The file:// URL of an absolute path, percent-encoded as the URL standard does.
std::string from_path(const std::filesystem::path &absolute);

/// The path component of a URL as written (percent-encoding kept).
std::string path_of(std::string_view url);

} // namespace quillet::uri
