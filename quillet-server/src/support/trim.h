// Giving freed heap memory back to the system after documents are closed, at a bounded cost.
//
// glibc keeps the blocks freed by a closed document in the arenas of the worker threads that
// allocated them; without a trim the server stays at the size of its largest workload. A trim
// walks every arena (milliseconds with a large heap), so it runs at once only after a close that
// freed a lot, and otherwise at most once per interval: a burst of closes costs a few trims, and
// a background thread makes the last one shortly after the burst.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace quillet::support {

class Trimmer {
public:
  using Clock = std::chrono::steady_clock;

  /// `large`: a close that freed at least this many bytes trims at once. `interval`: smaller
  /// closes trim at most once per interval; the last of a burst trims when it has passed.
  explicit Trimmer(std::size_t large = std::size_t{1} << 20,
                   Clock::duration interval = std::chrono::milliseconds(100));
  ~Trimmer();
  Trimmer(const Trimmer &) = delete;
  Trimmer &operator=(const Trimmer &) = delete;

  /// Tells that about `bytes` were freed; trims now, later or not at all as described above.
  void freed(std::size_t bytes);
  /// Trims made so far (for tests).
  std::size_t trims() const;

private:
  void trim_locked(std::unique_lock<std::mutex> &guard);
  void run();

  const std::size_t large_;        // set before the thread starts
  const Clock::duration interval_; // set before the thread starts
  mutable std::mutex mutex_;
  std::condition_variable wake_; // waited on under mutex_
  Clock::time_point last_{};     // GUARDED_BY(mutex_)
  bool pending_ = false;         // GUARDED_BY(mutex_)
  bool stopping_ = false;        // GUARDED_BY(mutex_)
  bool trimming_ = false;        // GUARDED_BY(mutex_)
  std::size_t trims_ = 0;        // GUARDED_BY(mutex_)
  std::thread thread_;           // started in the constructor, joined in the destructor
};

} // namespace quillet::support
