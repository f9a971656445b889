// What the transport tests put on the wire and read back: framed messages fed as the
// connection's input, and the output pipe drained on a thread of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <utility>

namespace quillet::testing {

/// `body` with its Content-Length header.
inline std::string frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

/// A text handed to a connection as its input, in reads of whatever size it asks for.
class StringInput {
public:
  explicit StringInput(std::string text) : text_(std::move(text)) {}

  /// The connection's source; it reads from this object, which must outlive the connection.
  auto source() {
    return [this](char *data, std::size_t size) -> std::ptrdiff_t {
      const std::size_t n = std::min(size, text_.size() - offset_);
      std::copy_n(text_.data() + offset_, n, data);
      offset_ += n;
      return static_cast<std::ptrdiff_t>(n);
    };
  }

  /// True once every byte has been read.
  [[nodiscard]] bool consumed() const { return offset_ == text_.size(); }

private:
  std::string text_;
  std::size_t offset_ = 0;
};

/// Reads the whole output of a pipe on a thread of its own, until its write end is closed.
class Drain {
public:
  explicit Drain(int fd)
      : thread_([this, fd] {
          char chunk[65536];
          for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0)
              return;
            text_.append(chunk, static_cast<std::size_t>(n));
          }
        }) {}
  /// Everything read, once the write end has been closed.
  std::string finish() {
    thread_.join();
    return text_;
  }

private:
  std::string text_;
  std::thread thread_;
};

} // namespace quillet::testing
