#include "audio/level_meter.h"

#include <algorithm>
#include <cmath>

namespace qv {

void TLevelMeter::Feed(const float* left, const float* right, int frames, double sampleRate) {
  if (frames <= 0 || sampleRate <= 0) return;
  if (sampleRate != rate_) {
    rate_ = sampleRate;
    decay_ = static_cast<float>(std::exp2(-1.0 / (halfLife_ * sampleRate)));
  }
  // Held and decayed frame by frame: the reading does not depend on how the frames were cut
  // into blocks (a sound server asks for blocks of any size).
  const float* channels[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    float held = held_[c];
    for (int i = 0; i < frames; ++i) {
      held = std::max(std::fabs(channels[c][i]), held * decay_);
      if (held < 1e-6f) held = 0;
    }
    held_[c] = held;
    levels_[c].store(held_[c], std::memory_order_relaxed);
  }
}

void TLevelMeter::Clear() {
  for (int c = 0; c < 2; ++c) {
    held_[c] = 0;
    levels_[c].store(0, std::memory_order_relaxed);
  }
}

int MeterBarValue(float level) {
  return static_cast<int>(std::nearbyint(std::clamp(level, 0.0f, 1.0f) * 100.0f));
}

}  // namespace qv
