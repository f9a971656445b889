// Placeholder until this area lands.
#include "model/macros/parser.h"
namespace quillet::macros {
std::vector<Type> parse(std::uint32_t, std::string_view) { return {}; }
} // namespace quillet::macros
