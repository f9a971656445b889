// Placeholder until this area lands.
#include "model/meta/meta.h"
namespace quillet::meta {
std::span<const Meta> directive() { return {}; }
std::span<const Meta> condition() { return {}; }
std::span<const Meta> section() { return {}; }
std::span<const Meta> tag() { return {}; }
std::vector<const Meta *> all() { return {}; }
const Meta *find(std::string_view) { return nullptr; }
} // namespace quillet::meta
