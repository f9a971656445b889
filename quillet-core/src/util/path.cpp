// File paths to file:// URIs.
#include "util/path.h"

#include "util/uri.h"

namespace quillet {

std::optional<std::string> to_uri(const std::filesystem::path &path, std::error_code &ec) {
  const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  if (ec)
    return std::nullopt;
  return uri::from_path(canonical);
}

} // namespace quillet
