// The JSON-RPC 2.0 connection: one reader thread that frames, parses and dispatches incoming
// messages, a pool of four workers that run the handlers, the single writer, and the client
// handle through which handlers send notifications and requests to the editor.
//
// Threading: serve() runs on the calling thread (the reader). Incoming params are decoded there
// and handlers run on the workers, at most four at a time. Answers to the server's own requests
// are routed by the reader directly to the waiting handler, so they arrive even while every
// worker is busy or blocked. Messages with the same serial key (document notifications of one
// URI) run one after the other in arrival order; different keys run independently.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <deque>
#include <unordered_map>
#include <vector>

#include "support/threading.h"
#include "transport/framing.h"
#include "transport/json.h"
#include "transport/writer.h"

namespace quillet::transport {

/// The outcome of a request sent to the editor.
struct Reply {
  enum class Kind { Result, Error, Closed };
  Kind kind = Kind::Closed;
  /// The `result` for Result, the `error` object for Error, null for Closed.
  Json value;
};

/// The editor's answer to window/showMessageRequest.
struct ActionAnswer {
  enum class Kind {
    Action,    // an action item: `title` holds its title
    Dismissed, // a null result
    Malformed, // a result that is no action item
    Error,     // an error answer
    Closed,    // the connection ended first, or the request could not be sent
  };
  Kind kind = Kind::Closed;
  std::string title;
};

/// What handlers use to talk to the editor. Callable from any thread.
class Client {
public:
  virtual ~Client() = default;
  /// Hands a notification to the writer.
  virtual void notify(std::string_view method, Json params) = 0;
  /// Sends a request and blocks until its answer, or Closed when the connection ends first.
  virtual Reply request(std::string_view method, Json params) = 0;
  /// Hands a whole notification, already serialised as a JSON-RPC message, to the writer. The
  /// default decodes it and sends it through notify.
  virtual void notify_encoded(std::string message);

  /// window/logMessage.
  void log_message(int type, std::string message);
  /// window/showMessage.
  void show_message(int type, std::string message);
  /// window/showMessageRequest with one action per title; blocks until the answer.
  ActionAnswer show_message_request(int type, std::string message,
                                    const std::vector<std::string> &titles);
  /// textDocument/publishDiagnostics without a version; `diagnostics` is a JSON array.
  void publish_diagnostics(std::string uri, Json diagnostics);
  /// workspace/semanticTokens/refresh; blocks until the outcome.
  Reply semantic_tokens_refresh();
};

/// Window message types.
namespace message_type {
inline constexpr int error = 1;
inline constexpr int warning = 2;
inline constexpr int info = 3;
inline constexpr int log = 4;
} // namespace message_type

/// A decoded incoming message, ready to run on a worker.
struct Bound {
  /// The handler; its value is a request's result and ignored for a notification.
  std::function<Answer()> run;
  /// Non-empty: runs after every earlier message with the same key has finished.
  std::string serial_key;
  /// Non-empty (requests about one document): starts only after the serial messages with this key
  /// that arrived before it have finished, so an answer reflects every earlier change; requests
  /// still run side by side with each other.
  std::string after_key;
};

/// One entry of the method table.
struct Method {
  enum class Kind { Request, Notification };
  std::string_view name;
  Kind kind = Kind::Request;
  /// Decodes the params (a NO_SUCH_FIELD result when absent) on the reader thread; nothing means
  /// invalid params (-32602 for a request; a notification is dropped).
  std::function<std::optional<Bound>(simdjson::simdjson_result<simdjson::dom::element> params)>
      bind;
  /// Run on the reader thread itself (the life-cycle requests, which must be ordered with it).
  bool inline_on_reader = false;
};

/// JSON-RPC error codes used by the connection.
namespace error_code {
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
inline constexpr int server_not_initialized = -32002;
} // namespace error_code

class Connection : public Client {
public:
  /// Reads from `input`, writes to the file descriptor `output_fd`.
  Connection(FrameReader::Source input, int output_fd, std::size_t workers = 4);
  ~Connection() override;

  void notify(std::string_view method, Json params) override;
  Reply request(std::string_view method, Json params) override;
  void notify_encoded(std::string message) override;

  /// Serves until `exit` or the end of input, then fails every pending outgoing request as
  /// Closed, lets running handlers finish, drops queued ones and returns. `table` is sorted by
  /// name and must outlive the call.
  void serve(std::span<const Method> table);

private:
  enum class State { Uninitialized, Initialized, ShutDown };

  /// Handles one frame body; false when serving must end (`exit`).
  bool handle(std::string &body);
  void handle_response(simdjson::dom::element message);
  void reply_result(const Json &id, Answer result);
  void reply_error(const Json &id, int code, std::string_view message);
  void run_request(const Json &id, const Bound &bound);
  void enqueue_serial(std::string key, std::function<void()> task);
  /// Queues `job` to be submitted to the pool once the serial messages of `key` queued so far
  /// have run; false (and `job` untouched) when none are pending.
  bool submit_after_serial(const std::string &key, std::function<void()> &job);
  void drain(const std::string &key);
  void close_outgoing();

  FrameReader reader_;
  MessageWriter writer_;
  support::WorkerPool pool_;
  simdjson::dom::parser parser_;
  std::span<const Method> table_;
  State state_ = State::Uninitialized;

  std::mutex outgoing_mutex_;
  std::int64_t next_id_ = 1;
  bool closed_ = false;
  std::unordered_map<std::int64_t, std::promise<Reply>> outgoing_;

  std::mutex serial_mutex_;
  std::unordered_map<std::string, std::deque<std::function<void()>>> serial_;
  std::atomic<bool> stopping_{false};
};

} // namespace quillet::transport
