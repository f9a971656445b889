// The window messages of the protocol: message types, the params of window/logMessage,
// window/showMessage and window/showMessageRequest, and what an answer to the last one means.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::protocol {

using Json = nlohmann::json;

/// Window message types.
namespace message_type {
inline constexpr int error = 1;
inline constexpr int warning = 2;
inline constexpr int info = 3;
inline constexpr int log = 4;
} // namespace message_type

/// The params of window/logMessage and window/showMessage.
Json message_params(int type, std::string message);
/// The params of window/showMessageRequest with one action item per title, in order.
Json message_request_params(int type, std::string message, const std::vector<std::string> &titles);

/// The editor's answer to window/showMessageRequest.
struct ActionAnswer {
  enum class Kind {
    Action,    // an action item: `title` holds its title
    Dismissed, // a null result
    Malformed, // a result that is no action item
    Error,     // an error answer
    Closed,    // no answer: the connection ended first, or the request could not be sent
  };
  Kind kind = Kind::Closed;
  std::string title;
};

/// What the `result` of an answer to window/showMessageRequest means: Action, Dismissed or
/// Malformed.
ActionAnswer action_answer(const Json &result);

} // namespace quillet::protocol
