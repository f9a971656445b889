// The JSON-RPC 2.0 connection: one reader thread that frames, parses and dispatches incoming
// messages, a pool of four workers that run the handlers, the single writer thread, and the
// client handle through which handlers send notifications and requests to the editor. It knows
// no method of any protocol on top: a table binds the methods, a gate admits messages.
//
// Threading: serve() runs on the calling thread (the reader). Incoming params are decoded there
// and handlers run on the workers, at most four at a time. The reader never writes: its own
// replies (parse errors, invalid requests, "Method not found") are queued for the writer like
// every other message. Answers to the server's own requests are routed by the reader to the
// waiting handler, so they arrive even while every worker is busy. A handler that waits for an
// answer holds no worker: it hands a continuation to request_async(), which runs on a worker
// once the answer (or the time limit) comes. Messages with the same serial key (document
// notifications of one URI) run one after the other in arrival order, a notification that
// finishes in a continuation included; different keys run independently.
//
// Backpressure: incoming messages count in the backlog from their arrival until their handler
// has finished, outgoing ones until written. While the backlog is over its budget the reader
// reads nothing more, unless an answer from the editor is awaited (reading must go on to find
// it).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "support/threading.h"
#include "transport/backlog.h"
#include "transport/framing.h"
#include "transport/json.h"
#include "transport/writer.h"

namespace quillet::transport {

/// The outcome of a request sent to the editor.
struct Reply {
  enum class Kind { Result, Error, Closed, TimedOut };
  Kind kind = Kind::Closed;
  /// The `result` for Result, the `error` object for Error, null otherwise.
  Json value;
};

/// Called once with the outcome of a request sent to the editor, on whatever thread delivers it
/// (the reader, the timer, the caller): it must not block; resume() runs longer work.
using ReplyHandler = std::function<void(Reply)>;

/// What handlers use to send messages to the editor. Callable from any thread.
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
  /// Hands a whole notification, made by `make` as a serialised JSON-RPC message, to the
  /// writer; a long one is made while it is written (MessageWriter::write_made). The default
  /// makes it whole and sends it through notify_encoded.
  virtual void notify_made(const BodyMaker &make);
  /// Sends a request; `done` gets its outcome later: the answer, Closed when the connection
  /// ends first, or TimedOut once `limit` (when given) has passed without an answer. Here: the
  /// blocking request(), for handles without a reader of their own.
  virtual void request_async(std::string_view method, Json params, ReplyHandler done,
                             std::optional<std::chrono::milliseconds> limit = std::nullopt);
  /// Runs `task` on a worker as the continuation of work already started (ahead of messages
  /// not yet started). Here: at once, on the calling thread.
  virtual void resume(std::function<void()> task);
};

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
  /// Set instead of `run` for a notification that finishes in a continuation: it is given a
  /// callback to call once, from any thread, when it has finished.
  std::function<void(std::function<void()> done)> start;
  /// Set instead of `run` for a request that answers in a continuation: it is given a callback
  /// to call once, from any thread, with the answer. The request's bytes stay in the backlog
  /// until then.
  std::function<void(std::function<void(Answer)> reply)> respond;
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
} // namespace error_code

/// Decides on the reader thread, before its method is looked up, what becomes of each incoming
/// message, and learns which ones were accepted: the place for a protocol's life cycle, of which
/// the connection knows nothing.
class Gate {
public:
  struct Verdict {
    enum class Kind {
      Pass,   // looked up and run as usual
      Refuse, // a request gets the error below; a notification is dropped
      End,    // serving ends
    };
    Kind kind = Kind::Pass;
    int code = 0;
    std::string_view message;
  };
  virtual ~Gate() = default;
  virtual Verdict admit(std::string_view method, bool is_request) = 0;
  /// A message of the table whose params were decoded, just before it runs.
  virtual void accepted(std::string_view method) = 0;
};

/// Bytes of held work above which the reader stops reading (see Backpressure above).
inline constexpr std::size_t backlog_budget = std::size_t{16} << 20;

class Connection : public Client {
public:
  /// Reads from `input`, writes to the file descriptor `output_fd`.
  Connection(FrameReader::Source input, int output_fd, std::size_t workers = 4,
             std::size_t budget = backlog_budget);
  ~Connection() override;

  void notify(std::string_view method, Json params) override;
  Reply request(std::string_view method, Json params) override;
  void notify_encoded(std::string message) override;
  void notify_made(const BodyMaker &make) override;
  void request_async(std::string_view method, Json params, ReplyHandler done,
                     std::optional<std::chrono::milliseconds> limit = std::nullopt) override;
  void resume(std::function<void()> task) override;

  /// Serves until `gate` ends it or the input ends, then fails every pending outgoing request
  /// as Closed, lets running handlers finish, drops queued ones, writes what is queued and
  /// returns. `table` is sorted by name; it and `gate` (when given) must outlive the call.
  void serve(std::span<const Method> table, Gate *gate = nullptr);

private:
  using Clock = std::chrono::steady_clock;

  /// A request sent to the editor and not yet answered.
  struct Outgoing {
    ReplyHandler done;
    std::optional<Clock::time_point> deadline;
  };
  /// A serial task: runs, then calls its argument once it has finished (maybe later).
  using SerialTask = std::function<void(std::function<void()> finished)>;

  /// Handles one frame body; false when serving must end (`exit`).
  bool handle(std::string &body);
  bool dispatch(simdjson::dom::element message, std::size_t size);
  void handle_response(simdjson::dom::element message);
  void reply_result(const Json &id, Answer result);
  void reply_error(const Json &id, int code, std::string_view message);
  /// Runs a request and replies to it; its `size` bytes leave the backlog once it has replied.
  void run_request(const Json &id, const Bound &bound, std::size_t size);
  /// The reply to a request: `result`, or an internal error when there is none.
  void finish_request(const Json &id, std::optional<Answer> result, std::size_t size);
  void enqueue_serial(std::string key, SerialTask task);
  /// Queues `job` to be submitted to the pool once the serial messages of `key` queued so far
  /// have run; false (and `job` untouched) when none are pending.
  bool submit_after_serial(const std::string &key, std::function<void()> &job);
  void drain(const std::string &key);
  void close_outgoing();
  void expire();
  void run_timer();

  Backlog backlog_;               // thread-safe (its own lock)
  FrameReader reader_;            // only the reader thread
  MessageWriter writer_;          // thread-safe (its own lock)
  support::WorkerPool pool_;      // thread-safe (its own lock)
  simdjson::dom::parser parser_;  // only the reader thread
  std::span<const Method> table_; // only the reader thread (set by serve())
  Gate *gate_ = nullptr;          // only the reader thread (set by serve())

  std::mutex outgoing_mutex_;
  std::condition_variable timer_wake_;                  // waited on under outgoing_mutex_
  std::int64_t next_id_ = 1;                            // GUARDED_BY(outgoing_mutex_)
  bool closed_ = false;                                 // GUARDED_BY(outgoing_mutex_)
  std::unordered_map<std::int64_t, Outgoing> outgoing_; // GUARDED_BY(outgoing_mutex_)
  std::thread timer_; // started in the constructor, joined in the destructor

  std::mutex serial_mutex_;
  std::unordered_map<std::string, std::deque<SerialTask>> serial_; // GUARDED_BY(serial_mutex_)
  std::atomic<bool> stopping_{false};                              // atomic
};

} // namespace quillet::transport
