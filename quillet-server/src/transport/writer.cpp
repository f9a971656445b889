// Framed, ordered writes to a file descriptor from one writer thread.
#include "transport/writer.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <unistd.h>

namespace quillet::transport {

MessageWriter::MessageWriter(int fd, Backlog *backlog)
    : fd_(fd), backlog_(backlog), thread_([this] { run(); }) {}

MessageWriter::~MessageWriter() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool MessageWriter::write(std::string_view body) { return write({body}); }

bool MessageWriter::write(std::initializer_list<std::string_view> body) {
  std::size_t length = 0;
  for (const std::string_view part : body)
    length += part.size();
  std::string message = "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  message.reserve(message.size() + length);
  for (const std::string_view part : body)
    message.append(part);
  const std::size_t size = message.size();
  {
    std::lock_guard guard(mutex_);
    if (broken_)
      return false;
    queue_.push_back(std::move(message));
  }
  if (backlog_ != nullptr)
    backlog_->add(size);
  changed_.notify_all();
  return true;
}

void MessageWriter::flush() {
  std::unique_lock guard(mutex_);
  changed_.wait(guard, [&] { return queue_.empty() && !writing_; });
}

void MessageWriter::run() {
  std::unique_lock guard(mutex_);
  for (;;) {
    changed_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty())
      return; // stopping, everything written
    std::string message = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    const bool broken = broken_;
    guard.unlock();
    std::size_t done = 0;
    bool failed = false;
    while (!broken && done < message.size()) {
      const ssize_t n = ::write(fd_, message.data() + done, message.size() - done);
      if (n < 0) {
        if (errno == EINTR)
          continue;
        failed = true;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    if (backlog_ != nullptr)
      backlog_->remove(message.size());
    guard.lock();
    writing_ = false;
    if (failed)
      broken_ = true;
    changed_.notify_all();
  }
}

} // namespace quillet::transport
