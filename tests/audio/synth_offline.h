#pragma once
// The synthesiser rendered through the engine offline, block after block on a steady clock.
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/io/audio_engine.h"

namespace qvtest {

inline constexpr unsigned kBuffer = 512;
inline constexpr double kNsPerFrame = 1e9 / qv::TEmbeddedSynth::kSampleRate;
inline constexpr std::int64_t kAnchor = 5'000'000'000;

inline std::int64_t TimeOfFrame(double frame) {
  return kAnchor + static_cast<std::int64_t>(std::ceil(frame * kNsPerFrame));
}

// Renders buffers with a steady clock, so that stream frame f belongs to send time
// TimeOfFrame(f - kBuffer).
class OfflineEngine {
 public:
  explicit OfflineEngine(qv::TEmbeddedSynth& synth) : synth_(synth), engine_(synth) {
    engine_.PrepareOffline(kBuffer);
    synth_.BeginStream();
  }
  ~OfflineEngine() { synth_.EndStream(); }
  // The left channel; the right one too where asked for.
  std::vector<float> Render(int buffers, std::vector<float>* right = nullptr) {
    std::vector<float> left;
    std::vector<float> block(2 * kBuffer);
    for (int k = 0; k < buffers; ++k, ++done_) {
      engine_.Process(block.data(), kBuffer, TimeOfFrame(static_cast<double>(done_) * kBuffer));
      for (unsigned i = 0; i < kBuffer; ++i) left.push_back(block[2 * i]);
      if (right)
        for (unsigned i = 0; i < kBuffer; ++i) right->push_back(block[2 * i + 1]);
    }
    return left;
  }
  int Done() const { return done_; }
  qv::TAudioEngine& Engine() { return engine_; }

 private:
  qv::TEmbeddedSynth& synth_;
  qv::TAudioEngine engine_;
  int done_ = 0;
};

inline int FirstSound(const std::vector<float>& samples) {
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (std::fabs(samples[i]) > 1e-7f) return static_cast<int>(i);
  return -1;
}

}  // namespace qvtest
