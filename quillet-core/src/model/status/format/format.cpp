// Placeholder until this area lands.
#include "model/status/status.h"
namespace quillet {
void Status::format() {}
} // namespace quillet
