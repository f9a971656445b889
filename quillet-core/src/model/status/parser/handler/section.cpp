// Section header lines: the recognizer's `Section` kind is their only record.
#include "model/status/status.h"

namespace quillet {

void Status::handle_section(std::uint32_t, std::string_view, const LineMatch &) {}

} // namespace quillet
