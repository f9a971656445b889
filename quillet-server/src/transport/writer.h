// The single writer of framed messages to the output. Any thread hands over whole messages;
// one writer thread writes them in the order handed over, never interleaved, so no handler and
// never the reader waits for a client that does not read. Queued bytes count in the backlog.
#pragma once

#include <condition_variable>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "transport/backlog.h"

namespace quillet::transport {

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
  /// Waits until every message queued so far is written or dropped.
  void flush();

private:
  void run();

  int fd_;
  Backlog *backlog_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  bool writing_ = false;
  bool broken_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

} // namespace quillet::transport
