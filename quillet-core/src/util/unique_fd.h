// An owned file descriptor: closed when the owner goes away, on every path out of a function.
#pragma once

#include <unistd.h>

#include <utility>

namespace quillet {

/// Owns one descriptor (or none, -1). Move-only; the moved-from object owns none.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { reset(); }

  UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept {
    if (this != &other)
      reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }

  /// Gives the descriptor up without closing it; the caller closes it.
  int release() noexcept { return std::exchange(fd_, -1); }

  /// Closes the owned descriptor (if any) and owns `fd` instead.
  void reset(int fd = -1) noexcept {
    const int old = std::exchange(fd_, fd);
    if (old >= 0 && old != fd)
      ::close(old);
  }

  /// Closes now and returns what close returned (0, or -1 with errno set), which is where some
  /// file systems report a failed write. Owns none afterwards; 0 when it owned none.
  int close() noexcept {
    const int old = release();
    return old >= 0 ? ::close(old) : 0;
  }

private:
  int fd_ = -1;
};

} // namespace quillet
