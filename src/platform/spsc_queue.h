#pragma once
// A bounded single-producer single-consumer ring: the audio thread consumes without locking or
// allocating. Several producers must serialise their pushes themselves.
#include <array>
#include <atomic>
#include <cstddef>

namespace qv {

// Threads: one producer at a time (Push; several serialise their pushes), one consumer (Front,
// Pop, Empty): the audio callback or the engine feeder
template <typename T, std::size_t Capacity>
class TSpscQueue {
  static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

 public:
  // False when full: the item is dropped.
  bool Push(const T& item) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
    items_[tail & (Capacity - 1)] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // The oldest item, or null when empty; stays queued until Pop.
  const T* Front() const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &items_[head & (Capacity - 1)];
  }

  void Pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  bool Empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
  }

 private:
  std::array<T, Capacity> items_{};
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace qv
