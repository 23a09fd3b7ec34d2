#pragma once
// A leader's clock from the input's thread (JACK's process thread among them) to the clock in's
// own: a ring of fixed room with one writer and one reader, neither of which waits, locks or
// allocates. Each message keeps the time its sender placed it at. A message that finds the ring
// full is dropped and counted, so a reader that fell behind hears of it instead of the writer
// waiting for it.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qv {

struct TClockHeard {
  std::uint8_t Status = 0;
  std::uint8_t Data1 = 0;
  std::uint8_t Data2 = 0;
  std::int64_t AtNs = 0;  // where its sender placed it, on the steady clock
};

// Threads: one writer (Push), one reader (Pop, TakeDropped)
class TClockRing {
 public:
  // A beat is 24 clocks: the room holds more than 40 beats the reader did not take.
  static constexpr std::size_t kRoom = 1024;

  // false: full, the message dropped (and counted).
  bool Push(const TClockHeard& m) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) == kRoom) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots_[head % kRoom] = m;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }

  // The oldest message not taken yet; false: none.
  bool Pop(TClockHeard& m) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    m = slots_[tail % kRoom];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // The messages dropped since the last call.
  std::uint64_t TakeDropped() { return dropped_.exchange(0, std::memory_order_relaxed); }

 private:
  static_assert((kRoom & (kRoom - 1)) == 0, "the indices wrap with the room");
  std::array<TClockHeard, kRoom> slots_{};
  alignas(64) std::atomic<std::size_t> head_{0};  // the writer's
  alignas(64) std::atomic<std::size_t> tail_{0};  // the reader's
  alignas(64) std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace qv
