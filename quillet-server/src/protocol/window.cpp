// Params of the window messages and the meaning of an answer to a message request.
#include "protocol/window.h"

#include <utility>

namespace quillet::protocol {

Json message_params(int type, std::string message) {
  return Json{{"type", type}, {"message", std::move(message)}};
}

Json message_request_params(int type, std::string message, const std::vector<std::string> &titles) {
  Json actions = Json::array();
  // One action item per title, in the given order.
  for (const auto &title : titles)
    actions.push_back(Json{{"title", title}});
  return Json{{"type", type}, {"message", std::move(message)}, {"actions", std::move(actions)}};
}

// Only three kinds come from here: null gives Dismissed, an object with a string title gives
// Action, and anything else gives Malformed. Error and Closed are left to the caller, which sees
// the answer itself.
ActionAnswer action_answer(const Json &result) {
  ActionAnswer answer;
  if (result.is_null()) {
    answer.kind = ActionAnswer::Kind::Dismissed;
    return answer;
  }
  if (result.is_object()) {
    auto title = result.find("title");
    if (title != result.end() && title->is_string()) {
      answer.kind = ActionAnswer::Kind::Action;
      answer.title = title->get<std::string>();
      return answer;
    }
  }
  answer.kind = ActionAnswer::Kind::Malformed;
  return answer;
}

} // namespace quillet::protocol
