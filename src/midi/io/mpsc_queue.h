#pragma once
// A bounded queue for many producers and one consumer, without locks: a producer never waits
// (a full queue refuses the item), so a real-time thread may push. A producer preempted between
// claiming a cell and filling it holds back only the items behind it, until it runs again.
#include <array>
#include <atomic>
#include <cstddef>

namespace qv {

// Threads: any (Push, several producers), one consumer (Front, Pop)
template <typename T, std::size_t Capacity>
class TMpscQueue {
  static_assert((Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

 public:
  TMpscQueue() {
    for (std::size_t i = 0; i < Capacity; ++i) cells_[i].Seq.store(i, std::memory_order_relaxed);
  }

  // False when full: the item is dropped.
  bool Push(const T& item) {
    std::size_t pos = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[pos & (Capacity - 1)];
      const std::size_t seq = cell.Seq.load(std::memory_order_acquire);
      const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
      if (diff == 0) {
        if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          cell.Item = item;
          cell.Seq.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;
      } else {
        pos = tail_.load(std::memory_order_relaxed);
      }
    }
  }

  // Consumer only: the oldest complete item, or null; it stays queued until Pop().
  const T* Front() const {
    const Cell& cell = cells_[head_ & (Capacity - 1)];
    if (cell.Seq.load(std::memory_order_acquire) != head_ + 1) return nullptr;
    return &cell.Item;
  }
  void Pop() {
    cells_[head_ & (Capacity - 1)].Seq.store(head_ + Capacity, std::memory_order_release);
    ++head_;
  }

  // Consumer only. False when nothing (complete) is queued.
  bool Pop(T& item) {
    Cell& cell = cells_[head_ & (Capacity - 1)];
    if (cell.Seq.load(std::memory_order_acquire) != head_ + 1) return false;
    item = cell.Item;
    cell.Seq.store(head_ + Capacity, std::memory_order_release);
    ++head_;
    return true;
  }

 private:
  struct Cell {
    std::atomic<std::size_t> Seq;
    T Item;
  };
  std::array<Cell, Capacity> cells_;
  alignas(64) std::atomic<std::size_t> tail_{0};
  alignas(64) std::size_t head_ = 0;
};

}  // namespace qv
