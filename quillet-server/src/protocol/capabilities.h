// The capability set and server information announced to the editor in answer to initialize.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace quillet::protocol {

/// The one command of workspace/executeCommand.
inline constexpr std::string_view change_profile_command = "quillet.changeProfile";

/// The capabilities and server information answered to `initialize`.
nlohmann::json initialize_result();

} // namespace quillet::protocol
