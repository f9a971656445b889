// Placeholder until this area lands.
#include "model/status/status.h"
namespace quillet {
void Status::parse() { recognize(); }
void Status::recognize() {}
} // namespace quillet
