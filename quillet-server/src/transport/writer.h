// The single writer of framed messages to the output. Any thread hands over whole messages;
// one writer thread writes them in the order handed over, never interleaved, so no handler and
// never the reader waits for a client that does not read. Queued bytes count in the backlog.
// A very long body is not held whole: it is handed over in pieces while the writer thread
// writes them, and its message holds the writer until its last piece.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "transport/backlog.h"

namespace quillet::transport {

/// Takes away what a body maker has written so far, when that is long enough to be handed on:
/// `text` is then left empty.
using Spill = std::function<void(std::string &text)>;
/// Appends a message body to `text`, calling `spill(text)` at points between two values.
using BodyMaker = std::function<void(std::string &text, const Spill &spill)>;

/// A made body up to this size is made once and queued whole.
inline constexpr std::size_t whole_body_limit = std::size_t{4} << 20;
/// A longer one goes to the writer thread in pieces of about this size...
inline constexpr std::size_t body_piece_size = std::size_t{1} << 20;
/// ...and its maker waits while the queued messages hold more than this.
inline constexpr std::size_t queued_pieces_limit = std::size_t{4} << 20;

class MessageWriter {
public:
  /// Writes to the file descriptor `fd`, which stays owned by the caller. `backlog`, when
  /// given, must outlive the writer.
  explicit MessageWriter(int fd, Backlog *backlog = nullptr);
  /// Writes what is queued, then ends the writer thread.
  ~MessageWriter();
  MessageWriter(const MessageWriter &) = delete;
  MessageWriter &operator=(const MessageWriter &) = delete;

  /// Frames `body` with its Content-Length header and queues it for writing (partial writes and
  /// EINTR are retried). Returns false once the output is broken; later messages are dropped.
  bool write(std::string_view body);
  /// The same for a body made of consecutive parts, joined behind the header once.
  bool write(std::initializer_list<std::string_view> body);
  /// Frames the body that `make` makes and queues it. A body longer than whole_body_limit is
  /// never held whole: `make` runs twice, first to count the body's length for the header, then
  /// to hand the body on in pieces of about body_piece_size, waiting while more than
  /// queued_pieces_limit bytes are queued; messages handed over meanwhile are written after
  /// it. `make` must make the same body both times. Should the second body differ in length
  /// or `make` throw, the message is cut or filled up with blanks to its announced length, so
  /// that the messages after it keep their frames (and the exception goes on).
  bool write_made(const BodyMaker &make);
  /// Waits until every message queued so far is written or dropped.
  void flush();

private:
  class Stream;

  void run();
  /// Queues `message` (under the lock): behind an open stream unless it is the stream's own.
  void push(std::string message, bool own_stream);

  int fd_;           // set before the thread starts; written by the writer thread only
  Backlog *backlog_; // set before the thread starts; itself thread-safe
  std::mutex mutex_;
  std::condition_variable changed_; // waited on under mutex_
  std::deque<std::string> queue_;   // GUARDED_BY(mutex_)
  std::deque<std::string> held_;    // GUARDED_BY(mutex_): handed over while a stream is open
  std::size_t queued_bytes_ = 0;    // GUARDED_BY(mutex_): in queue_ and being written
  bool streaming_ = false;          // GUARDED_BY(mutex_)
  bool writing_ = false;            // GUARDED_BY(mutex_)
  bool broken_ = false;             // GUARDED_BY(mutex_)
  bool stopping_ = false;           // GUARDED_BY(mutex_)
  std::thread thread_;              // started in the constructor, joined in the destructor
};

} // namespace quillet::transport
