#pragma once
// The monotonic clock in nanoseconds, as the threads that share a deadline store it atomically.
#include <chrono>
#include <cstdint>

namespace qv {

// Threads: any
inline std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace qv
