#include "platform/thread_group.h"

#include "platform/exit_bound.h"

namespace qv {

TThreadGroup::TThreadGroup(std::chrono::milliseconds endBound) : endBound_(endBound) {}

TThreadGroup::~TThreadGroup() {
  // A thread left running would outlive what it uses; a joinable std::thread would terminate.
  if (!JoinWithin(endBound_)) EndProcessNow();
}

std::list<TThreadGroup::TEntry> TThreadGroup::TakeEnded() {
  std::list<TEntry> ended;
  for (auto it = threads_.begin(); it != threads_.end();) {
    const auto next = std::next(it);
    if (it->ended) ended.splice(ended.end(), threads_, it);
    it = next;
  }
  return ended;
}

void TThreadGroup::Run(std::function<void()> job) {
  std::list<TEntry> ended;
  {
    std::lock_guard lock(mutex_);
    ended = TakeEnded();
    TEntry& entry = threads_.emplace_back();
    ++running_;
    entry.thread = std::thread([this, &entry, job = std::move(job)]() mutable {
      job();
      job = nullptr;  // its captures go before the thread counts as ended
      std::lock_guard lock(mutex_);
      entry.ended = true;
      --running_;
      ended_.notify_all();
    });
  }
  // Their jobs have returned: each join waits only for a thread's last steps.
  for (TEntry& e : ended) e.thread.join();
}

bool TThreadGroup::JoinWithin(std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  std::list<TEntry> ended;
  bool all = false;
  {
    std::unique_lock lock(mutex_);
    all = ended_.wait_until(lock, until, [this] { return running_ == 0; });
    ended = TakeEnded();
  }
  for (TEntry& e : ended) e.thread.join();
  return all;
}

std::size_t TThreadGroup::Running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::size_t TThreadGroup::Held() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

TThreadGroup& ProcessThreads() {
  // Made on first use, so it goes before the file-scope objects its jobs use.
  static TThreadGroup group(std::chrono::milliseconds(1500));
  return group;
}

}  // namespace qv
