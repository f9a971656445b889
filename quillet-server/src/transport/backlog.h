// The bytes of work that the server holds and has not finished: incoming messages queued or in
// processing and outgoing messages not yet written. The reader stops reading while the backlog
// is over its budget, so a client that writes faster than the server works (or reads) cannot
// grow the server without bound.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace quillet::transport {

class Backlog {
public:
  explicit Backlog(std::size_t budget) : budget_(budget) {}

  void add(std::size_t bytes);
  void remove(std::size_t bytes);
  std::size_t size() const;

  /// Blocks until the backlog is within the budget, `exempt()` is true or stop() was called.
  /// `exempt` is checked under the backlog's lock whenever the backlog changes or wake() is
  /// called.
  void wait_within(const std::function<bool()> &exempt);
  /// Makes a waiter check again (after what `exempt` reads has changed).
  void wake();
  /// Ends every wait, now and later.
  void stop();

private:
  const std::size_t budget_; // set before threads start
  mutable std::mutex mutex_;
  std::condition_variable changed_; // waited on under mutex_
  std::size_t bytes_ = 0;           // GUARDED_BY(mutex_)
  bool stopped_ = false;            // GUARDED_BY(mutex_)
};

} // namespace quillet::transport
