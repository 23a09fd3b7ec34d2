#pragma once
// Waits for a condition that another thread brings about, up to a bound far beyond what a
// loaded machine takes: whether it came.
#include <chrono>
#include <functional>
#include <thread>

namespace qvtest {

inline bool Within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace qvtest
