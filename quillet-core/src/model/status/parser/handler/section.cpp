// Placeholder until this area lands.
#include "model/status/status.h"
namespace quillet {
void Status::handle_section(std::uint32_t, std::string_view, const LineMatch &) {}
} // namespace quillet
