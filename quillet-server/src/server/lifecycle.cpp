// The life-cycle gate, and the handlers of initialize, initialized and shutdown.
#include "server/lifecycle.h"

#include "protocol/capabilities.h"
#include "protocol/window.h"
#include "server/backend.h"

namespace quillet::server {

transport::Gate::Verdict Lifecycle::admit(std::string_view method, bool is_request) {
  using Kind = Verdict::Kind;
  // Checked first, so the exit notification ends serving in every state, before initialize and
  // after shutdown too; a request named exit is not matched here.
  if (!is_request && method == "exit")
    return {Kind::End, 0, {}};
  // Before initialize every other method is refused, notifications such as initialized included.
  if (state_ == State::Uninitialized && method != "initialize")
    return {Kind::Refuse, server_not_initialized, "Server not initialized"};
  // After shutdown everything but exit is refused; once initialized, a repeated initialize is
  // refused the same way.
  if (state_ == State::ShutDown || (state_ == State::Initialized && method == "initialize"))
    return {Kind::Refuse, transport::error_code::invalid_request, "Invalid Request"};
  return {Kind::Pass, 0, {}};
}

void Lifecycle::accepted(std::string_view method) {
  // Only initialize and shutdown move the state; every other accepted method leaves it as it is.
  if (method == "initialize")
    state_ = State::Initialized;
  else if (method == "shutdown")
    state_ = State::ShutDown;
}

Json Backend::on_initialize() { return protocol::initialize_result(); }

void Backend::on_initialized() {
  editor_.log_message(protocol::message_type::info, "LSP-cервер: готов!");
}

Json Backend::on_shutdown() {
  editor_.log_message(protocol::message_type::info, "LSP-сервер: выключение");
  return nullptr;
}

} // namespace quillet::server
