#pragma once
// Peak meter with decay of a stereo signal: the audio thread feeds blocks, any thread reads the
// levels (0..1 of full scale) through atomics.
#include <array>
#include <atomic>

namespace qv {

class TLevelMeter {
 public:
  // The level falls to half in halfLifeSeconds once the signal stops.
  explicit TLevelMeter(double halfLifeSeconds = 0.1) : halfLife_(halfLifeSeconds) {}
  // Threads: audio callback
  void Feed(const float* left, const float* right, int frames, double sampleRate);
  void Clear();
  // Threads: any
  // Channel 0 or 1.
  float Level(int channel) const { return levels_[channel & 1].load(std::memory_order_relaxed); }

 private:
  double halfLife_;
  double rate_ = 0;
  float decay_ = 1;  // per frame, at rate_
  std::array<float, 2> held_{};
  std::array<std::atomic<float>, 2> levels_{};
};

// The value a level bar of 0..100 shows for a level: rounded, halves to even.
int MeterBarValue(float level);

}  // namespace qv
