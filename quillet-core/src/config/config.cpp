// Placeholder until this area lands.
#include "config/config.h"
namespace quillet::config {
const Config &load() { static const Config config = Config::make_default(); return config; }
} // namespace quillet::config
