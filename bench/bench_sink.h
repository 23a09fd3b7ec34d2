#pragma once
// The benchmarks that play on a device play on a null sink of their own, on the sound server of
// scripts/sound-server.sh.
#include <benchmark/benchmark.h>

#include "../tests/audio/null_sink.h"
#include "soundserver/io/audio_devices.h"

namespace qvbench {

// True when the sink is there; else the run is skipped with why.
inline bool SinkReady(benchmark::State& state, const qvtest::NullSink& sink) {
  if (sink.Loaded() && !qv::AudioOutputNames().empty()) return true;
  state.SkipWithError("no PulseAudio server with a null sink (source scripts/sound-server.sh)");
  return false;
}

}  // namespace qvbench
