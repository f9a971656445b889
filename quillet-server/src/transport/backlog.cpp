// Accounting of held work and the reader's wait for it to shrink.
#include "transport/backlog.h"

namespace quillet::transport {

// Adding takes no budget check and wakes nobody, since growth can never end a wait in wait_within.
void Backlog::add(std::size_t bytes) {
  std::lock_guard guard(mutex_);
  bytes_ += bytes;
}

void Backlog::remove(std::size_t bytes) {
  {
    std::lock_guard guard(mutex_);
    // Clamps at zero instead of wrapping: with 10 bytes held, removing 15 leaves 0.
    bytes_ -= bytes < bytes_ ? bytes : bytes_;
    // A removal that leaves the backlog over its budget cannot end a wait by itself, so no waiter
    // is woken.
    if (bytes_ > budget_)
      return;
  }
  changed_.notify_all();
}

std::size_t Backlog::size() const {
  std::lock_guard guard(mutex_);
  return bytes_;
}

void Backlog::wait_within(const std::function<bool()> &exempt) {
  std::unique_lock guard(mutex_);
  changed_.wait(guard, [&] { return stopped_ || bytes_ <= budget_ || exempt(); });
}

void Backlog::wake() {
  { std::lock_guard guard(mutex_); }
  changed_.notify_all();
}

void Backlog::stop() {
  {
    std::lock_guard guard(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

} // namespace quillet::transport
