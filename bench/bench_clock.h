#pragma once
// The clocks the benchmarks read: CLOCK_MONOTONIC in nanoseconds, as clock_nanosleep and the step
// timer use it, and the seconds since a steady-clock moment.
#include <time.h>

#include <chrono>
#include <cstdint>

namespace qvbench {

inline std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

inline double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace qvbench
