#pragma once
// Whether a helper that has not answered yet is stuck, or only slow because the machine is
// busy. It is working while its threads run or wait for a processor, or while it reads or
// writes; one that does none of that for kStallMs is stuck. A helper that keeps working but
// does not answer is given kMaxWaitMs of its own time: the time its threads were held back
// waiting for a processor does not count.
#include <chrono>
#include <cstdint>
#include <map>

namespace qv {

class THelperProgress {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kStallMs = 5000;
  static constexpr int kMaxWaitMs = 30000;

  // pid 0 or less, or a system without /proc: nothing to see, so the stall bound alone.
  explicit THelperProgress(int pid, Clock::time_point now = Clock::now());
  // False once the helper counts as hung. Reads /proc only every few hundred milliseconds.
  bool Going(Clock::time_point now = Clock::now());

 private:
  struct TSample {
    bool ok = false;
    uint64_t runNs = 0;              // processor time and time waiting for one, of its own threads
    uint64_t ioBytes = 0;            // read and written
    std::map<int, uint64_t> waitNs;  // each thread's time waiting for a processor
  };
  TSample Read() const;
  uint64_t HeldBackNs(const TSample& s) const;

  int pid_;
  Clock::time_point start_, lastSample_, lastProgress_;
  TSample first_, last_;
  uint64_t heldBackNs_ = 0;
};

}  // namespace qv
