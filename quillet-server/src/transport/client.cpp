// The typed messages of the client handle, built on notify and request.
#include "transport/connection.h"

#include <utility>

namespace quillet::transport {

// Only the method and params of the decoded message are passed on; any other member is dropped.
void Client::notify_encoded(std::string message) {
  Json decoded = Json::parse(message);
  notify(decoded["method"].get<std::string>(), std::move(decoded["params"]));
}

void Client::log_message(int type, std::string message) {
  notify("window/logMessage", Json{{"type", type}, {"message", std::move(message)}});
}

void Client::show_message(int type, std::string message) {
  notify("window/showMessage", Json{{"type", type}, {"message", std::move(message)}});
}

ActionAnswer Client::show_message_request(int type, std::string message,
                                          const std::vector<std::string> &titles) {
  // Each title becomes an object {"title": title}; an empty list sends an empty array.
  Json actions = Json::array();
  for (const auto &title : titles)
    actions.push_back(Json{{"title", title}});
  const Reply reply =
      request("window/showMessageRequest",
              Json{{"type", type}, {"message", std::move(message)}, {"actions", std::move(actions)}});
  ActionAnswer answer;
  switch (reply.kind) {
  case Reply::Kind::Closed:
    answer.kind = ActionAnswer::Kind::Closed;
    return answer;
  case Reply::Kind::Error:
    answer.kind = ActionAnswer::Kind::Error;
    return answer;
  case Reply::Kind::Result:
    break;
  }
  // A null result means the editor closed the prompt without picking an action.
  if (reply.value.is_null()) {
    answer.kind = ActionAnswer::Kind::Dismissed;
    return answer;
  }
  // Only an object with a string title counts as a pick: {"title":"Retry"} gives Action with title
  // "Retry", while a bare string or an object without a title gives Malformed.
  if (reply.value.is_object()) {
    auto title = reply.value.find("title");
    if (title != reply.value.end() && title->is_string()) {
      answer.kind = ActionAnswer::Kind::Action;
      answer.title = title->get<std::string>();
      return answer;
    }
  }
  answer.kind = ActionAnswer::Kind::Malformed;
  return answer;
}

void Client::publish_diagnostics(std::string uri, Json diagnostics) {
  notify("textDocument/publishDiagnostics",
         Json{{"uri", std::move(uri)}, {"diagnostics", std::move(diagnostics)}});
}

// Null params make Connection::request_async leave the params member out of the message.
Reply Client::semantic_tokens_refresh() {
  return request("workspace/semanticTokens/refresh", nullptr);
}

} // namespace quillet::transport
