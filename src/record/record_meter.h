#pragma once
// The input level meter of a recording: the peak of each channel, falling with a half-life.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace qv {

class TRecordMeter {
 public:
  static constexpr int kChannels = 2;

  TRecordMeter(unsigned rate, double halfLifeMs) {
    // Per frame, the fall that halves the reading after halfLifeMs.
    fall_ = std::pow(0.5, 1000.0 / (halfLifeMs * std::max(rate, 1u)));
  }

  // Interleaved frames of kChannels channels.
  void Measure(const float* frames, std::size_t count) {
    for (int c = 0; c < kChannels; ++c) {
      float peak = 0.0f;
      for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(frames[i * kChannels + c]));
      const double fallen = level_[c] * std::pow(fall_, static_cast<double>(count));
      level_[c] = std::max(fallen, static_cast<double>(peak));
    }
  }

  // 0..1 of full scale.
  double Level(int channel) const { return level_[channel == 0 ? 0 : 1]; }

 private:
  double fall_;
  std::array<double, kChannels> level_{};
};

}  // namespace qv
