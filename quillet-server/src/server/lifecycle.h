// The protocol life cycle as the connection's gate: before `initialize` every message is
// refused (a request with -32002 "Server not initialized"), after `shutdown` every request is
// refused as invalid, a second `initialize` too, and the `exit` notification ends serving.
// Runs on the reader thread only.
#pragma once

#include <string_view>

#include "transport/connection.h"

namespace quillet::server {

inline constexpr int server_not_initialized = -32002;

class Lifecycle final : public transport::Gate {
public:
  Verdict admit(std::string_view method, bool is_request) override;
  void accepted(std::string_view method) override;

private:
  enum class State { Uninitialized, Initialized, ShutDown };
  State state_ = State::Uninitialized; // only the reader thread
};

} // namespace quillet::server
