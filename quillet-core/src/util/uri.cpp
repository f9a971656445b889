// Placeholder until this area lands.
#include "util/uri.h"
namespace quillet::uri {
std::optional<std::string> normalize(std::string_view text) { return std::string(text); }
std::string from_path(const std::filesystem::path &p) { return "file://" + p.string(); }
std::string path_of(std::string_view) { return {}; }
} // namespace quillet::uri
