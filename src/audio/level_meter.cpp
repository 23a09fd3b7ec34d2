#include "audio/level_meter.h"

#include <algorithm>
#include <cmath>

namespace qv {

void TLevelMeter::Feed(const float* left, const float* right, int frames, double sampleRate) {
  if (frames <= 0 || sampleRate <= 0) return;
  const float decay = static_cast<float>(std::exp2(-frames / (halfLife_ * sampleRate)));
  const float* channels[2] = {left, right};
  for (int c = 0; c < 2; ++c) {
    float peak = 0;
    for (int i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(channels[c][i]));
    held_[c] = std::max(peak, held_[c] * decay);
    if (held_[c] < 1e-6f) held_[c] = 0;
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
