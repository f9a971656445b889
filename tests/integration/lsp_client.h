// A small LSP client for integration tests: starts the real server binary over pipes with a
// private temporary XDG_CONFIG_HOME, sends framed JSON, records every message the server writes
// (in order) and answers the server's own requests. Waits have a generous deadline so that a
// broken server fails a test instead of hanging it; no test asserts on durations.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/unique_fd.h"

namespace quillet::test {

using Json = nlohmann::json;

class LspClient {
public:
  /// The answer to a server request: the members to send beside "id" ({"result": …} or
  /// {"error": …}); nothing leaves the request unanswered until answer() is called.
  using Answerer = std::function<std::optional<Json>(const Json &request)>;

  struct Options {
    /// Written as quillet-workspace/config.toml under the private XDG_CONFIG_HOME when set.
    std::optional<std::string> config_toml;
  };

  /// `extra_env`: NAME=value entries added to the server's environment.
  explicit LspClient(Options options = {}, const std::vector<std::string> &extra_env = {});
  ~LspClient();
  LspClient(const LspClient &) = delete;
  LspClient &operator=(const LspClient &) = delete;

  static constexpr std::chrono::seconds deadline{20};

  /// How window/showMessageRequest is answered (default: the title "default").
  void on_profile_question(Answerer answerer);
  /// Caps the server's data memory (RLIMIT_DATA) at `bytes`; call before the first message.
  void limit_data(std::size_t bytes);
  /// How every other server request is answered (default: a null result).
  void on_other_request(Answerer answerer);
  /// Answers a held server request.
  void answer(const Json &id, const Json &members);

  int request(const std::string &method, const Json &params);
  void notify(const std::string &method, const Json &params);
  /// Bytes written to the server's input as they are.
  void send_raw(const std::string &bytes);
  /// A framed body (any text, JSON or not).
  void send_body(const std::string &body);
  /// request() and wait for its response; a null Json on timeout.
  Json call(const std::string &method, const Json &params);
  std::optional<Json> wait_response(const Json &id);

  /// The first message at index >= `from` matching `match`, with its index.
  std::optional<std::pair<std::size_t, Json>>
  wait_for(const std::function<bool(const Json &)> &match, std::size_t from = 0);
  /// The next textDocument/publishDiagnostics for `uri` at index >= `from`.
  std::optional<std::pair<std::size_t, Json>> wait_diagnostics(const std::string &uri,
                                                               std::size_t from = 0);
  /// The next unanswered-or-answered server request of `method` at index >= `from`.
  std::optional<std::pair<std::size_t, Json>> wait_server_request(const std::string &method,
                                                                  std::size_t from = 0);
  /// Every message received so far, in arrival order.
  std::vector<Json> messages() const;
  std::size_t message_count() const;

  /// initialize (result returned) followed by initialized.
  Json initialize();
  void open(const std::string &uri, const std::string &text);
  void change(const std::string &uri, const std::string &text);
  void close(const std::string &uri);

  /// Closes the server's input.
  void close_input();
  /// The exit status once the server has ended, nothing if it is still running at the deadline.
  std::optional<int> wait_exit();
  std::string stderr_text() const;
  const std::filesystem::path &config_home() const { return home_; }
  /// The server's process id while it runs (-1 once it has been reaped).
  pid_t pid() const { return pid_; }

private:
  void read_loop();
  void write_message(const Json &message);
  void handle_server_request(const Json &message);

  std::filesystem::path home_;
  pid_t pid_ = -1;
  quillet::UniqueFd in_fd_;
  quillet::UniqueFd out_fd_;
  std::optional<int> status_;
  int next_id_ = 1000;

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Json> messages_;
  bool eof_ = false;
  Answerer profile_answerer_;
  Answerer other_answerer_;
  std::mutex write_mutex_;
  std::thread reader_;
};

/// A document URI under a fixed directory for tests.
std::string doc_uri(const std::string &name);

} // namespace quillet::test
