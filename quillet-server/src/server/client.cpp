// The typed messages to the editor, built on the client handle's notify and request.
#include "server/client.h"

#include <utility>

namespace quillet::server {

void Editor::log_message(int type, std::string message) {
  client_.notify("window/logMessage", protocol::message_params(type, std::move(message)));
}

void Editor::show_message(int type, std::string message) {
  client_.notify("window/showMessage", protocol::message_params(type, std::move(message)));
}

// Closed and TimedOut both become Closed, so the caller cannot tell a lost connection from an
// editor that never answered; an error reply becomes Error with an empty title.
protocol::ActionAnswer action_answer(const transport::Reply &reply) {
  using Kind = protocol::ActionAnswer::Kind;
  switch (reply.kind) {
  case transport::Reply::Kind::Closed:
  case transport::Reply::Kind::TimedOut:
    return {Kind::Closed, {}};
  case transport::Reply::Kind::Error:
    return {Kind::Error, {}};
  case transport::Reply::Kind::Result:
    break;
  }
  // Reached only for a Result; protocol::action_answer reads the chosen action from the reply's
  // value.
  return protocol::action_answer(reply.value);
}

void Editor::show_message_request(int type, std::string message,
                                  const std::vector<std::string> &titles,
                                  std::function<void(protocol::ActionAnswer)> done) {
  // The reply handler owns `done` and converts the raw reply first, so closed connections and
  // timeouts also reach `done` as an ActionAnswer.
  client_.request_async(
      "window/showMessageRequest",
      protocol::message_request_params(type, std::move(message), titles),
      [done = std::move(done)](const transport::Reply &reply) { done(action_answer(reply)); });
}

void Editor::publish_diagnostics(const transport::BodyMaker &make) { client_.notify_made(make); }

void Editor::semantic_tokens_refresh(std::chrono::milliseconds limit,
                                     transport::ReplyHandler done) {
  // The refresh request carries null params; `limit` goes to the client, which reports TimedOut
  // once it passes.
  client_.request_async("workspace/semanticTokens/refresh", nullptr, std::move(done), limit);
}

void Editor::resume(std::function<void()> task) { client_.resume(std::move(task)); }

} // namespace quillet::server
