// Placeholder until this area lands.
#include "assist/assist.h"
namespace quillet {
std::optional<Location> definition(const Status &, std::uint32_t) { return std::nullopt; }
} // namespace quillet
