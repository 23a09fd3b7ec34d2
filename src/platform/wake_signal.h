#pragma once
// A count that threads poke without ever blocking and one sleeper waits on: a poke costs an
// atomic increment, and a system call only while someone sleeps.
#include <atomic>
#include <cstdint>

namespace qv {

// Threads: any (Poke, Count), one sleeper at a time (Sleep: the engine feeder)
class TWakeSignal {
 public:
  // Never blocks.
  void Poke() {
    count_.fetch_add(1);
    if (sleepers_.load() > 0) count_.notify_all();
  }
  // Read before deciding that nothing is pending: a poke after it ends the next Sleep at once.
  std::uint32_t Count() const { return count_.load(); }
  // Returns once the count has moved past seen.
  void Sleep(std::uint32_t seen) {
    sleepers_.fetch_add(1);
    if (count_.load() == seen) count_.wait(seen);
    sleepers_.fetch_sub(1);
  }

 private:
  std::atomic<std::uint32_t> count_{0};
  std::atomic<int> sleepers_{0};
};

// The one that wakes the output stream while it rests: whatever may start a sound (a MIDI
// message to the synthesiser, a player's command) pokes it.
TWakeSignal& AudioWake();

}  // namespace qv
