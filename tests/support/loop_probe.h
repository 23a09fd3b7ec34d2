#pragma once
// The window's event loop, timed by a 10 ms timer of its own: the longest time between two ticks,
// a handler that ran on the window's thread meanwhile included.
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace qvtest {

struct LoopProbe {
  using Clock = std::chrono::steady_clock;
  QTimer timer;
  Clock::time_point last = Clock::now();
  Clock::duration longest{0};
  LoopProbe() {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] { Mark(); });
    timer.start();
  }
  void Mark() {
    const auto now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  }
  long LongestMs() {
    Mark();
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count());
  }
};

}  // namespace qvtest
