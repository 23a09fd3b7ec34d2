#pragma once
// A single-producer single-consumer ring of samples for bulk hand-over: the capture thread
// pushes whole blocks without locking or allocating, the writer thread pops them.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

namespace qv {

// Threads: one producer (Push) and one consumer (Pop), each on a thread of its own: the engine
// feeder and the audio callback, or the recorder's capture and its writer; Capacity, Free: any
class TSampleRing {
 public:
  // capacity is rounded up to a power of two; the memory is taken here, never later.
  explicit TSampleRing(std::size_t capacity) {
    std::size_t c = 1;
    while (c < capacity) c <<= 1;
    items_.assign(c, 0.0f);
  }

  std::size_t Capacity() const { return items_.size(); }
  std::size_t Free() const {
    return items_.size() - (tail_.load(std::memory_order_relaxed) - head_.load(std::memory_order_acquire));
  }

  // Producer: all count samples, or none (false) when they do not fit.
  bool Push(const float* samples, std::size_t count) {
    if (count > Free()) return false;
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t mask = items_.size() - 1;
    for (std::size_t i = 0; i < count; ++i) items_[(tail + i) & mask] = samples[i];
    tail_.store(tail + count, std::memory_order_release);
    return true;
  }

  // Consumer: up to max samples into out; how many it took.
  std::size_t Pop(float* out, std::size_t max) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t n = std::min(max, tail_.load(std::memory_order_acquire) - head);
    const std::size_t mask = items_.size() - 1;
    for (std::size_t i = 0; i < n; ++i) out[i] = items_[(head + i) & mask];
    head_.store(head + n, std::memory_order_release);
    return n;
  }

 private:
  std::vector<float> items_;
  alignas(64) std::atomic<std::size_t> head_{0};
  alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace qv
