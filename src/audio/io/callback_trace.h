#pragma once
// What each output callback did, kept for a benchmark to read: when it came, how much later
// than the previous one's frames were due, how long it took and where its frames came from.
// The audio thread writes into memory taken at Reset, without a lock; the last kCapacity
// callbacks are kept.
#include <atomic>
#include <cstdint>
#include <vector>

namespace qv {

struct TCallbackRecord {
  std::int64_t startNs = 0;        // monotonic, on entry
  std::int32_t lateNs = 0;         // after the previous callback's frames had played out (negative: early)
  std::int32_t lengthNs = 0;       // from entry to return
  std::uint32_t frames = 0;        // asked for
  std::uint32_t inlineFrames = 0;  // rendered in the callback itself (not ahead)
  std::uint32_t silentFrames = 0;  // nothing was ready: silence
};

class TCallbackTrace {
 public:
  static constexpr std::size_t kCapacity = 1 << 15;  // about three minutes of callbacks
  // Not while a stream runs.
  // Threads: any; while no callback runs (the stream's start)
  void Reset() {
    records_.assign(kCapacity, TCallbackRecord{});
    count_.store(0);
  }
  // Threads: audio callback
  void Add(const TCallbackRecord& r) {
    const std::uint64_t n = count_.load(std::memory_order_relaxed);
    if (records_.empty()) return;
    records_[n & (kCapacity - 1)] = r;
    count_.store(n + 1, std::memory_order_release);
  }
  // Threads: any; once the stream has stopped (or for records well behind the newest)
  // The kept records, oldest first.
  std::vector<TCallbackRecord> Records() const {
    const std::uint64_t n = count_.load(std::memory_order_acquire);
    std::vector<TCallbackRecord> out;
    const std::uint64_t first = n > kCapacity ? n - kCapacity : 0;
    for (std::uint64_t i = first; i < n; ++i) out.push_back(records_[i & (kCapacity - 1)]);
    return out;
  }

 private:
  std::vector<TCallbackRecord> records_;
  std::atomic<std::uint64_t> count_{0};
};

}  // namespace qv
