// Small threading primitives of the server: a fair reader-writer lock and a fixed pool of
// worker threads. Both are safe to use from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet::support {

/// A reader-writer lock that admits waiters in arrival order (FIFO tickets): consecutive readers
/// share the lock, a writer waits for the readers before it and blocks every later arrival, so
/// neither a stream of readers nor a stream of writers can starve the other side.
/// Satisfies SharedMutex: use with std::unique_lock / std::shared_lock. Not recursive.
class FairSharedMutex {
public:
  void lock();
  void unlock();
  void lock_shared();
  void unlock_shared();
  /// Arrivals not yet admitted (for tests and diagnostics).
  std::size_t waiting() const;

private:
  mutable std::mutex mutex_;
  std::condition_variable changed_; // waited on under mutex_
  std::uint64_t next_ticket_ = 0;   // GUARDED_BY(mutex_): ticket of the next arrival
  std::uint64_t serving_ = 0;       // GUARDED_BY(mutex_): ticket allowed to enter next
  std::size_t readers_ = 0;         // GUARDED_BY(mutex_): readers inside
  bool writer_ = false;             // GUARDED_BY(mutex_): a writer inside
};

/// A fixed number of worker threads running submitted tasks in submission order.
class WorkerPool {
public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  /// Queues `task`, at the back or (`urgent`: the continuation of work already started) at the
  /// front; ignored after stop(). Tasks should not throw; one that does is dropped (with a line
  /// on stderr when memory ran out).
  void submit(std::function<void()> task, bool urgent = false);
  /// Drops every queued task, lets running tasks finish and joins the threads. Idempotent.
  void stop();
  /// Tasks queued and not yet started.
  std::size_t pending() const;

private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable ready_;           // waited on under mutex_
  std::deque<std::function<void()>> queue_; // GUARDED_BY(mutex_)
  bool stopping_ = false;                   // GUARDED_BY(mutex_)
  /// Set in the constructor; joined by stop() on the owner's thread.
  std::vector<std::thread> threads_;
};

} // namespace quillet::support
