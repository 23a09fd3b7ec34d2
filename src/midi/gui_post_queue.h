#pragma once
// Hands work from a device thread to the GUI thread in arrival order. The GUI binds a notifier
// (a queued call into its event loop) and drains the queue there; no toolkit is named here.
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace qv {

template <typename T>
class TGuiPostQueue {
 public:
  // Called, on the posting thread, when the queue turns from empty to not empty.
  void SetNotifier(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    notify_ = std::move(notify);
  }

  void Post(T item) {
    std::function<void()> notify;
    {
      std::lock_guard lock(mutex_);
      items_.push_back(std::move(item));
      if (items_.size() == 1) notify = notify_;
    }
    if (notify) notify();
  }

  // Runs handle for every item posted so far, oldest first, outside the lock.
  template <typename F>
  std::size_t Drain(F&& handle) {
    std::deque<T> items;
    {
      std::lock_guard lock(mutex_);
      items.swap(items_);
    }
    for (auto& item : items) handle(item);
    return items.size();
  }

  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<T> items_;
  std::function<void()> notify_;
};

}  // namespace qv
