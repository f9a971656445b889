// Fair reader-writer lock and worker pool.
#include "support/threading.h"

#include <cstdio>
#include <new>
#include <utility>

namespace quillet::support {

// Writers and readers draw tickets from one counter and enter in ticket order, so later readers
// cannot overtake a waiting writer: with a reader inside, a writer holding ticket 1 waits for
// readers_ to reach 0, and a reader holding ticket 2 waits for serving_ to reach 2.
void FairSharedMutex::lock() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  changed_.wait(guard, [&] { return serving_ == ticket && !writer_ && readers_ == 0; });
  writer_ = true;
  // Advancing serving_ hands the turn to the next ticket, which still waits while writer_ is set.
  ++serving_;
  changed_.notify_all();
}

void FairSharedMutex::unlock() {
  {
    std::lock_guard guard(mutex_);
    writer_ = false;
  }
  changed_.notify_all();
}

void FairSharedMutex::lock_shared() {
  std::unique_lock guard(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  changed_.wait(guard, [&] { return serving_ == ticket && !writer_; });
  ++readers_;
  ++serving_;
  // The next ticket may be a reader that can enter alongside this one.
  changed_.notify_all();
}

void FairSharedMutex::unlock_shared() {
  bool last = false;
  {
    std::lock_guard guard(mutex_);
    // Only the last reader's exit can let a waiting writer in; readers never wait on readers_.
    last = --readers_ == 0;
  }
  if (last)
    changed_.notify_all();
}

std::size_t FairSharedMutex::waiting() const {
  std::lock_guard guard(mutex_);
  // Tickets drawn but not yet admitted: next_ticket_ 5 and serving_ 3 give 2.
  return static_cast<std::size_t>(next_ticket_ - serving_);
}

std::size_t WorkerPool::pending() const {
  std::lock_guard guard(mutex_);
  return queue_.size();
}

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i)
    threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::submit(std::function<void()> task, bool urgent) {
  {
    std::lock_guard guard(mutex_);
    if (stopping_)
      return;
    // An urgent task runs before everything already queued; once stopping, every submitted task is
    // dropped.
    if (urgent)
      queue_.push_front(std::move(task));
    else
      queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  // The dropped tasks are destroyed outside the mutex.
  dropped.clear();
  ready_.notify_all();
  // A thread that calls stop from inside a task does not join itself.
  for (auto &thread : threads_)
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
      thread.join();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(mutex_);
      ready_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
      // Stopping wins over queued work; stop has already emptied the queue under the same lock.
      if (stopping_)
        return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // The last line of defence: a task that fails for want of memory fails alone.
    try {
      task();
    } catch (const std::bad_alloc &) {
      std::fputs("Не хватило памяти, задача отброшена\n", stderr);
    } catch (...) {
    }
  }
}

} // namespace quillet::support
