#pragma once
// Every core kept busy beside a benchmark: one spinning thread a core, at normal priority
// whatever the thread that starts them runs at (a real-time spinner would starve the machine).
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qvbench {

class TBusyCores {
 public:
  TBusyCores() {
    for (unsigned c = 0; c < std::thread::hardware_concurrency(); ++c)
      threads_.emplace_back([this] {
        sched_param normal{};
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
        volatile double x = 1;
        while (!done_.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
      });
  }
  ~TBusyCores() { Stop(); }
  TBusyCores(const TBusyCores&) = delete;
  TBusyCores& operator=(const TBusyCores&) = delete;
  void Stop() {
    done_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  std::size_t Count() const { return threads_.size(); }

 private:
  std::atomic<bool> done_{false};
  std::vector<std::thread> threads_;
};

}  // namespace qvbench
