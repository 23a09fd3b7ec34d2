#pragma once
// Whether a helper that has not answered yet is stuck, or only slow because the machine is
// busy. It is working while its threads or those of its child processes (a plug-in bridge
// runs its plug-in in one) run or wait for a processor, or while they read or write; one that
// does none of that for kStallMs is stuck. Its audio thread is left out: it works while track
// 0 plays, whatever the rest does. A helper that keeps working but does not answer is given
// kMaxWaitMs of its own time: the time its threads were held back waiting for a processor
// does not count.
#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace qv {

// Threads: effect jobs; one object on one thread
class THelperProgress {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kStallMs = 5000;
  static constexpr int kMaxWaitMs = 30000;

  // pid 0 or less, or a system without /proc: nothing to see, so the stall bound alone.
  // audioTid: the helper's audio thread (0: none yet).
  explicit THelperProgress(int pid, int audioTid = 0, Clock::time_point now = Clock::now());
  // False once the helper counts as hung. Reads /proc only every few hundred milliseconds.
  bool Going(Clock::time_point now = Clock::now());

 private:
  struct TSample {
    bool ok = false;
    std::map<int, uint64_t> runNs;    // each thread's processor time and time waiting for one
    std::map<int, uint64_t> ioBytes;  // each process's bytes read and written
    std::map<int, uint64_t> waitNs;   // each thread's time waiting for a processor
  };
  TSample Read() const;
  void ReadProcess(int pid, bool helper, TSample& s) const;
  uint64_t HeldBackNs(const TSample& s) const;

  int pid_;
  int audioTid_;
  Clock::time_point start_, lastSample_, lastProgress_;
  TSample first_, last_;
  uint64_t heldBackNs_ = 0;
};

// The processes started by pid, theirs, and so on (not pid itself).
std::vector<int> DescendantsOf(int pid);

}  // namespace qv
