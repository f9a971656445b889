// The single writer of framed messages to the output. Whole messages, never interleaved:
// one mutex serialises writers from every thread.
#pragma once

#include <initializer_list>
#include <mutex>
#include <string_view>

namespace quillet::transport {

class MessageWriter {
public:
  /// Writes to the file descriptor `fd`, which stays owned by the caller.
  explicit MessageWriter(int fd) : fd_(fd) {}

  /// Frames `body` with its Content-Length header and writes it whole (partial writes and EINTR
  /// are retried). Returns false once the output is broken; later messages are dropped.
  bool write(std::string_view body);
  /// The same for a body made of consecutive parts, written without joining them first.
  bool write(std::initializer_list<std::string_view> body);

private:
  int fd_;
  std::mutex mutex_;
  bool broken_ = false;
};

} // namespace quillet::transport
