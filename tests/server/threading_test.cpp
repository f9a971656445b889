// The fair reader-writer lock (arrival order between readers and writers, shared reading,
// exclusive writing) and the worker pool.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/threading.h"
#include "support/trim.h"

namespace quillet::support {
namespace {

/// Records the order in which threads entered the lock.
struct Journal {
  std::mutex mutex;
  std::vector<std::string> entries;
  void add(std::string entry) {
    std::lock_guard guard(mutex);
    entries.push_back(std::move(entry));
  }
};

/// Spins until `lock` has `n` waiters queued behind the current holder.
void wait_queued(const FairSharedMutex &lock, std::size_t n) {
  while (lock.waiting() < n)
    std::this_thread::yield();
}

TEST(FairSharedMutex, WriterIsNotOvertakenByLaterReaders) {
  FairSharedMutex lock;
  Journal journal;
  lock.lock_shared();
  std::thread writer([&] {
    std::unique_lock guard(lock);
    journal.add("writer");
  });
  wait_queued(lock, 1);
  std::thread reader([&] {
    std::shared_lock guard(lock);
    journal.add("reader");
  });
  wait_queued(lock, 2);
  lock.unlock_shared();
  writer.join();
  reader.join();
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"writer", "reader"}));
}

TEST(FairSharedMutex, ReaderIsNotOvertakenByLaterWriters) {
  FairSharedMutex lock;
  Journal journal;
  lock.lock();
  std::thread reader([&] {
    std::shared_lock guard(lock);
    journal.add("reader");
  });
  wait_queued(lock, 1);
  std::thread writer([&] {
    std::unique_lock guard(lock);
    journal.add("writer");
  });
  wait_queued(lock, 2);
  lock.unlock();
  reader.join();
  writer.join();
  EXPECT_EQ(journal.entries, (std::vector<std::string>{"reader", "writer"}));
}

TEST(FairSharedMutex, ReadersShareAndWritersExclude) {
  FairSharedMutex lock;
  {
    // A second reader enters while the first holds the lock (else this would deadlock).
    std::shared_lock first(lock);
    std::thread second([&] { std::shared_lock guard(lock); });
    second.join();
  }
  std::atomic<int> readers{0};
  std::atomic<int> writers{0};
  std::atomic<bool> violated{false};
  long counter = 0;
  std::vector<std::thread> threads;
  threads.reserve(6);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if ((i + t) % 3 == 0) {
          std::unique_lock guard(lock);
          if (++writers != 1 || readers != 0)
            violated = true;
          ++counter;
          --writers;
        } else {
          std::shared_lock guard(lock);
          ++readers;
          if (writers != 0)
            violated = true;
          --readers;
        }
      }
    });
  for (auto &thread : threads)
    thread.join();
  EXPECT_FALSE(violated);
  long expected = 0;
  for (int t = 0; t < 6; ++t)
    for (int i = 0; i < 2000; ++i)
      expected += (i + t) % 3 == 0;
  EXPECT_EQ(counter, expected);
}

TEST(WorkerPool, RunsTasksAndDropsQueuedOnStop) {
  std::atomic<int> ran{0};
  std::mutex gate;
  std::unique_lock hold(gate);
  WorkerPool pool(2);
  std::atomic<int> started{0};
  for (int i = 0; i < 2; ++i)
    pool.submit([&] {
      ++started;
      std::lock_guard wait(gate);
      ++ran;
    });
  while (started < 2)
    std::this_thread::yield();
  for (int i = 0; i < 5; ++i)
    pool.submit([&] { ++ran; }); // queued behind two blocked workers
  EXPECT_EQ(pool.pending(), 5u);
  std::thread stopper([&] { pool.stop(); });
  while (pool.pending() != 0)
    std::this_thread::yield();
  hold.unlock();
  stopper.join();
  // The two running tasks finished; the queued ones were dropped.
  EXPECT_EQ(ran.load(), 2);
  pool.submit([&] { ran += 100; });
  EXPECT_EQ(ran.load(), 2); // ignored after stop
}

// A burst of small closes trims a few times, not once per close, and the last trim follows the
// burst; a large close trims at once.
TEST(Trimmer, BurstOfSmallClosesTrimsAFewTimesThenOnceAfter) {
  const auto interval = std::chrono::milliseconds(50);
  Trimmer trimmer(1 << 20, interval);
  const auto start = Trimmer::Clock::now();
  for (int n = 0; n < 5000; ++n)
    trimmer.freed(1000);
  const auto elapsed = Trimmer::Clock::now() - start;
  const std::size_t during = trimmer.trims();
  EXPECT_GE(during, 1u);
  EXPECT_LE(during, static_cast<std::size_t>(elapsed / interval) + 2);
  // The tail of the burst is trimmed shortly after it.
  for (int wait = 0; wait < 2000 && trimmer.trims() == during; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(trimmer.trims(), during + 1);
  // A close that freed a lot trims at once, whatever the interval.
  const std::size_t before = trimmer.trims();
  trimmer.freed(1 << 20);
  EXPECT_EQ(trimmer.trims(), before + 1);
}

} // namespace
} // namespace quillet::support
