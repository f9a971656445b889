// Placeholder until this area lands.
#include "assist/assist.h"
namespace quillet {
std::optional<std::string> hover(const Status &, Position) { return std::nullopt; }
} // namespace quillet
