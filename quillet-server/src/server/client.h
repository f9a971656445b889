// The editor as the handlers talk to it: the typed notifications and requests of the protocol,
// sent through the connection's JSON-RPC client handle. Callable from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "protocol/window.h"
#include "transport/connection.h"

namespace quillet::server {

class Editor {
public:
  explicit Editor(transport::Client &client) : client_(client) {}

  /// window/logMessage.
  void log_message(int type, std::string message);
  /// window/showMessage.
  void show_message(int type, std::string message);
  /// window/showMessageRequest with one action per title; `done` gets the answer (on the thread
  /// that delivers it: it must not block).
  void show_message_request(int type, std::string message, const std::vector<std::string> &titles,
                            std::function<void(protocol::ActionAnswer)> done);
  /// A whole textDocument/publishDiagnostics notification, made by `make` with the protocol
  /// encoder while it is written.
  void publish_diagnostics(const transport::BodyMaker &make);
  /// workspace/semanticTokens/refresh; `done` gets the outcome, TimedOut after `limit`.
  void semantic_tokens_refresh(std::chrono::milliseconds limit, transport::ReplyHandler done);
  /// Runs `task` on a worker as the continuation of work already started.
  void resume(std::function<void()> task);

private:
  transport::Client &client_; // set before threads start; callable from any thread
};

/// The answer to window/showMessageRequest that `reply` holds.
protocol::ActionAnswer action_answer(const transport::Reply &reply);

} // namespace quillet::server
