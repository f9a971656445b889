// Placeholder until this area lands.
#include "load/macro.h"
namespace quillet {
bool load(const Macros &, Macroses &, std::ostream &) { return true; }
} // namespace quillet
