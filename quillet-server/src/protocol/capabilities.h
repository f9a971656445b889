// The capability set and server information announced to the editor in answer to initialize.
#pragma once

#include <nlohmann/json.hpp>

namespace quillet::protocol {

/// The capabilities and server information answered to `initialize`.
nlohmann::json initialize_result();

} // namespace quillet::protocol
