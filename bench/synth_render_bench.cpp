// The audio thread's render path: the embedded synthesiser and the players into one buffer.
#include <benchmark/benchmark.h>

#include <vector>

#include "audio/io/audio_engine.h"

namespace {

// Measures the render call on 512-frame buffers, with held notes started before the timed loop and
// short note pairs sent inside it. Each iteration stamps its events inside the coming window, then
// calls Process with that window's end as the time, so events and rendering both advance from the
// one frame counter. The synthesiser outlives a run while the engine does not, so a run ends its
// stream and sends an all-notes-off before returning.
constexpr unsigned kFrames = 512;
constexpr double kNsPerFrame = 1e9 / qv::TEmbeddedSynth::kSampleRate;

qv::TEmbeddedSynth& Synth() {
  static qv::TEmbeddedSynth synth;
  return synth;
}

// voices: notes held while rendering; eventsPerBuffer: note-on/off pairs placed inside each buffer.
void RenderBuffers(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const int eventsPerBuffer = static_cast<int>(state.range(1));
  qv::TEmbeddedSynth& synth = Synth();
  qv::TAudioEngine engine(synth);
  engine.PrepareOffline(kFrames);
  synth.BeginStream();
  std::vector<float> out(2 * kFrames);
  std::int64_t now = 1'000'000'000;
  engine.Process(out.data(), kFrames, now);
  for (int v = 0; v < voices; ++v) {
    // Held notes go up from key 40 on the first channel; 64 voices reach key 103, within MIDI's
    // 127.
    const std::uint8_t on[] = {0x90, static_cast<std::uint8_t>(40 + v), 90};
    synth.Send(on, 3, now);
  }
  std::int64_t frame = 0;
  for (auto _ : state) {
    const std::int64_t windowNs = now + static_cast<std::int64_t>(frame * kNsPerFrame);
    for (int e = 0; e < eventsPerBuffer; ++e) {
      // With 8 pairs the offsets are 0, 56, 113 and so on to 398 frames, all inside the 512.
      const auto at =
          windowNs + static_cast<std::int64_t>((e * kFrames / (eventsPerBuffer + 1)) * kNsPerFrame);
      const std::uint8_t on[] = {0x99, static_cast<std::uint8_t>(36 + e % 10), 100};
      const std::uint8_t off[] = {0x89, static_cast<std::uint8_t>(36 + e % 10), 0};
      synth.Send(on, 3, at);
      synth.Send(off, 3, at + 1000);
    }
    frame += kFrames;
    engine.Process(out.data(), kFrames, now + static_cast<std::int64_t>(frame * kNsPerFrame));
    benchmark::DoNotOptimize(out.data());
  }
  synth.EndStream();
  const std::uint8_t allOff[] = {0xB0, 123, 0};
  synth.Send(allOff, 3, 0);
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.counters["buffer_ms"] = 1000.0 * kFrames / qv::TEmbeddedSynth::kSampleRate;
}
BENCHMARK(RenderBuffers)->Args({0, 0})->Args({4, 0})->Args({16, 0})->Args({16, 8})->Args({64, 16});

}  // namespace
