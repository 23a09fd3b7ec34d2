#pragma once
// The monotonic clock in nanoseconds, as the threads that share a deadline store it atomically.
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace qv {

// Threads: any
inline std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sleeps until that time on the same clock (CLOCK_MONOTONIC), whatever signals come meanwhile.
inline void SleepUntilNs(std::int64_t deadlineNs) {
  timespec ts{};
  ts.tv_sec = deadlineNs / 1000000000;
  ts.tv_nsec = deadlineNs % 1000000000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace qv
