#pragma once
// The whole graph rendered offline, as the device callback renders it: a silent synthesiser, so
// only the players sound.
#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/io/audio_engine.h"
#include "audio_fixtures.h"

namespace qvtest {

struct Graph {
  static constexpr unsigned kBlock = 256;
  static constexpr double kRate = qv::TEmbeddedSynth::kSampleRate;
  qv::TEmbeddedSynth synth{""};
  qv::TAudioEngine engine{synth};
  Graph() { engine.PrepareOffline(kBlock); }
  qv::TTrack0Chain& t0() { return engine.Track0(); }
  // Renders seconds of sound; returns the left channel.
  std::vector<float> Render(double seconds) {
    const auto frames = static_cast<unsigned>(seconds * kRate);
    std::vector<float> out(2 * frames), left(frames);
    for (unsigned at = 0; at < frames; at += kBlock)
      engine.RenderOffline(out.data() + 2 * at, std::min(kBlock, frames - at));
    for (unsigned i = 0; i < frames; ++i) left[i] = out[2 * i];
    return left;
  }
  // The left channel's level over seconds, rendered a block at a time (no memory of its own).
  double Level(double seconds) {
    const auto frames = static_cast<unsigned>(seconds * kRate);
    float out[2 * kBlock];
    double sum = 0;
    for (unsigned at = 0; at < frames; at += kBlock) {
      const unsigned n = std::min(kBlock, frames - at);
      engine.RenderOffline(out, n);
      for (unsigned i = 0; i < n; ++i) sum += static_cast<double>(out[2 * i]) * out[2 * i];
    }
    return 10 * std::log10(std::max(2 * sum / frames, 1e-30));
  }
};

}  // namespace qvtest
