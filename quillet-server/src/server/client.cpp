// The typed messages of the client handle, built on notify and request.
#include "transport/connection.h"

#include <utility>

namespace quillet::transport {

namespace {

Json message_request_params(int type, std::string message, const std::vector<std::string> &titles) {
  Json actions = Json::array();
  for (const auto &title : titles)
    actions.push_back(Json{{"title", title}});
  return Json{{"type", type}, {"message", std::move(message)}, {"actions", std::move(actions)}};
}

} // namespace

void Client::log_message(int type, std::string message) {
  notify("window/logMessage", Json{{"type", type}, {"message", std::move(message)}});
}

void Client::show_message(int type, std::string message) {
  notify("window/showMessage", Json{{"type", type}, {"message", std::move(message)}});
}

ActionAnswer action_answer(const Reply &reply) {
  ActionAnswer answer;
  switch (reply.kind) {
  case Reply::Kind::Closed:
  case Reply::Kind::TimedOut:
    answer.kind = ActionAnswer::Kind::Closed;
    return answer;
  case Reply::Kind::Error:
    answer.kind = ActionAnswer::Kind::Error;
    return answer;
  case Reply::Kind::Result:
    break;
  }
  if (reply.value.is_null()) {
    answer.kind = ActionAnswer::Kind::Dismissed;
    return answer;
  }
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

ActionAnswer Client::show_message_request(int type, std::string message,
                                          const std::vector<std::string> &titles) {
  return action_answer(request("window/showMessageRequest",
                               message_request_params(type, std::move(message), titles)));
}

void Client::show_message_request_async(int type, std::string message,
                                        const std::vector<std::string> &titles,
                                        std::function<void(ActionAnswer)> done) {
  request_async("window/showMessageRequest",
                message_request_params(type, std::move(message), titles),
                [done = std::move(done)](Reply reply) { done(action_answer(reply)); });
}

void Client::publish_diagnostics(std::string uri, Json diagnostics) {
  notify("textDocument/publishDiagnostics",
         Json{{"uri", std::move(uri)}, {"diagnostics", std::move(diagnostics)}});
}

Reply Client::semantic_tokens_refresh() {
  return request("workspace/semanticTokens/refresh", nullptr);
}

void Client::semantic_tokens_refresh_async(std::chrono::milliseconds limit, ReplyHandler done) {
  request_async("workspace/semanticTokens/refresh", nullptr, std::move(done), limit);
}

} // namespace quillet::transport
