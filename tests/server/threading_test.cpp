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

} // namespace
} // namespace quillet::support
