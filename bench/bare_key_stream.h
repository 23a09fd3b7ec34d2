#pragma once
// What the key-to-sound benchmarks share: the bare client beside the program, and percentiles.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/io/midi_log.h"
#include "reference_stream.h"
#include "soundserver/io/device_stream.h"

namespace qvbench {

// The p-th percentile of the figures (0 when there are none).
inline double Percentile(std::vector<double> v, int p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * p / 100)];
}

// The bare client beside the program in the key-to-sound benchmarks: the program's device
// stream at the same latency with nothing behind it, which starts a 50 ms tone at the head of the
// first callback after a press. No event is placed: this is what the server itself takes from a
// callback to the sound.
class TBareKeyStream {
 public:
  bool Open(const std::string& device, unsigned latency, unsigned rate) {
    unsigned channels = 2;
    std::string name;
    rate_ = rate;
    dryAfterNs_ = 1e9 * latency / rate;
    if (stream_.Open(qv::TDeviceStream::EDirection::Output, device, rate, channels, latency, &Callback, this,
                     "Reference", name) ||
        channels != 2)
      return false;
    return stream_.Start();
  }
  void Press() { presses_.fetch_add(1, std::memory_order_release); }
  std::uint64_t Underruns() const { return underruns_.load(std::memory_order_relaxed); }

 private:
  static void Callback(void* user, const float*, float* out, unsigned frames) {
    auto* self = static_cast<TBareKeyStream*>(user);
    const std::int64_t now = qv::MonotonicNanos();
    // Counted as the engine counts them: a callback later than the server's buffer lasted.
    const double lastNs = 1e9 * self->lastFrames_ / self->rate_;
    if (self->lastNs_ > 0 && now - self->lastNs_ > std::max(self->dryAfterNs_, lastNs) + lastNs &&
        now - self->lastNs_ < 100'000'000)
      self->underruns_.fetch_add(1, std::memory_order_relaxed);
    self->lastNs_ = now;
    self->lastFrames_ = frames;
    const std::uint64_t presses = self->presses_.load(std::memory_order_acquire);
    if (presses != self->played_) {
      self->played_ = presses;
      self->toneLeft_ = static_cast<int>(self->rate_ / 20);
    }
    for (unsigned i = 0; i < frames; ++i) {
      const float s = self->toneLeft_ > 0 ? self->tone_.Next() : 0.0f;
      self->toneLeft_ -= self->toneLeft_ > 0 ? 1 : 0;
      out[2 * i] = out[2 * i + 1] = s;
    }
  }
  std::atomic<std::uint64_t> presses_{0}, underruns_{0};
  std::uint64_t played_ = 0;  // audio thread
  int toneLeft_ = 0;          // audio thread
  std::int64_t lastNs_ = 0;   // audio thread
  unsigned lastFrames_ = 0;   // audio thread
  double dryAfterNs_ = 1e18;
  unsigned rate_ = 44100;
  TTone tone_;
  qv::TDeviceStream stream_;  // closed first: no callback runs on the members above
};

}  // namespace qvbench
