// Placeholder until this area lands.
#include "model/status/status.h"
namespace quillet {
std::string Status::process_macros(std::string_view text, std::uint32_t, std::uint32_t) { return std::string(text); }
} // namespace quillet
