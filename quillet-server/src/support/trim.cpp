// Trimming the heap after closes: at once after a large close, otherwise rate-limited.
#include "support/trim.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quillet::support {

Trimmer::Trimmer(std::size_t large, Clock::duration interval)
    : large_(large), interval_(interval), thread_([this] { run(); }) {}

Trimmer::~Trimmer() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Trimmer::trim_locked(std::unique_lock<std::mutex> &guard) {
  // One trim at a time; the lock is not held while it runs.
  pending_ = false;
  last_ = Clock::now();
  if (trimming_)
    return;
  trimming_ = true;
  guard.unlock();
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
  guard.lock();
  trimming_ = false;
  ++trims_;
}

void Trimmer::freed(std::size_t bytes) {
  std::unique_lock guard(mutex_);
  if (bytes >= large_ || Clock::now() - last_ >= interval_) {
    trim_locked(guard);
    return;
  }
  if (!pending_) {
    pending_ = true;
    wake_.notify_all();
  }
}

std::size_t Trimmer::trims() const {
  std::lock_guard guard(mutex_);
  return trims_;
}

void Trimmer::run() {
  std::unique_lock guard(mutex_);
  for (;;) {
    wake_.wait(guard, [&] { return stopping_ || pending_; });
    if (stopping_)
      return;
    const Clock::time_point due = last_ + interval_;
    if (wake_.wait_until(guard, due, [&] { return stopping_; }))
      return;
    if (pending_ && Clock::now() >= last_ + interval_)
      trim_locked(guard);
  }
}

} // namespace quillet::support
