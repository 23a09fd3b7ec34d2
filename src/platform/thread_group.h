#pragma once
// Background threads with an owner: each job runs on a thread the group keeps, and every thread
// is joined, within a bound, by the group. No thread is ever detached or left running while
// its owner goes: one that has not ended once the owner's bound is over ends the process
// (EndProcessNow), as the exit bound would a little later.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace qv {

// Threads: any, as each member says (a job of the group must not end or join its own group)
class TThreadGroup {
 public:
  explicit TThreadGroup(std::chrono::milliseconds endBound);
  // Threads: any but the group's own jobs
  // Joins within endBound; a thread still running then ends the process.
  ~TThreadGroup();
  TThreadGroup(const TThreadGroup&) = delete;
  TThreadGroup& operator=(const TThreadGroup&) = delete;

  // Threads: any, the group's own jobs too
  // Job runs on a thread of its own (it must not throw); threads that have ended are joined
  // first. What job holds is let go before its thread ends.
  void Run(std::function<void()> job);
  // Threads: any but the group's own jobs
  // Joins every thread that ends within bound; true when
  // none is left running.
  bool JoinWithin(std::chrono::milliseconds bound);
  // Threads: any
  // Threads whose job has not returned; threads kept (running or not yet joined).
  std::size_t Running() const;
  std::size_t Held() const;

 private:
  struct TEntry {
    std::thread thread;
    bool ended = false;  // under mutex_
  };
  std::list<TEntry> TakeEnded();  // with mutex_ held

  const std::chrono::milliseconds endBound_;
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  std::list<TEntry> threads_;  // under mutex_
  std::size_t running_ = 0;    // under mutex_
};

// The process's own group, for work no object of the program owns (a listing, a client let
// go): made at its first use, joined at the process's end within the exit bound's time.
TThreadGroup& ProcessThreads();

}  // namespace qv
