// The whole audio graph offline: 60 s of a full song (the synthesiser on four note tracks,
// eight WAV beat players, track 0 decoding and playing a file at another rate, the equaliser and
// the meter), against FluidSynth alone rendering the same notes, measured in the same run.
#include <benchmark/benchmark.h>
#include <fluidsynth.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "bench_quick.h"
#include "audio/io/audio_stream.h"
#include "audio/io/audio_engine.h"
#include "audio/mixer_rules.h"
#include "audio/output_guard.h"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

// Renders the same length of audio three ways in one iteration: the notes through FluidSynth's own
// API, the engine's graph offline, and the output guard by itself. One sorted note list feeds both
// synthesisers, each walking it with a cursor as its blocks advance, so their ratio compares the
// same music. The graph's seconds become the benchmark's time, and the other two serve only the
// counters.
constexpr double kRate = TEmbeddedSynth::kSampleRate;
const double kSeconds = qvbench::Sized(60, 2);
constexpr unsigned kBlock = 512;

// The frame counts from the song's start; status holds the MIDI message type in its high four bits
// and the channel in its low four.
struct TNote {
  std::int64_t frame;
  std::uint8_t status, note, velocity;
};

// Eighth notes on channels 1-4 at 120 BPM, each held a quarter, a chord pattern per track.
std::vector<TNote> SongNotes() {
  std::vector<TNote> notes;
  // An eighth note at 120 BPM lasts a quarter of a second, which would be 11025 frames at 44100
  // Hz.
  const auto step = static_cast<std::int64_t>(kRate / 4);
  // The bound leaves room for the two-step hold, so every note-off also falls inside the song.
  for (std::int64_t at = 0; at + 2 * step < static_cast<std::int64_t>(kSeconds * kRate); at += step)
    for (std::uint8_t ch = 0; ch < 4; ++ch) {
      // The first step gives keys 48, 55, 62 and 69. A channel returns to a key after five steps
      // and holds it for two, so it is released before it is struck again.
      const auto note = static_cast<std::uint8_t>(48 + 7 * ch + (at / step) % 5);
      notes.push_back({at, static_cast<std::uint8_t>(0x90 | ch), note, 90});
      notes.push_back({at + 2 * step, static_cast<std::uint8_t>(0x80 | ch), note, 0});
    }
  // Note-offs are pushed two steps ahead of their time, and both render loops need ascending
  // frames because their cursors never go back. Events on one frame may come in either order: on a
  // channel they concern different keys.
  std::sort(notes.begin(), notes.end(), [](const TNote& a, const TNote& b) { return a.frame < b.frame; });
  return notes;
}

double FluidSynthAlone(const std::vector<TNote>& notes) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_synth_sfload(synth, DefaultSoundFontPath().c_str(), 1);
  std::vector<float> l(kBlock), r(kBlock);
  const auto total = static_cast<std::int64_t>(kSeconds * kRate);
  // The clock starts after the SoundFont is loaded, so only event handling and rendering count.
  const auto start = Clock::now();
  std::size_t next = 0;
  // Events take effect at the start of the 64-frame piece that holds them, up to 63 frames early;
  // a note at frame 100 sounds from frame 64.
  for (std::int64_t at = 0; at < total; at += 64) {
    for (; next < notes.size() && notes[next].frame < at + 64; ++next) {
      const TNote& n = notes[next];
      if ((n.status & 0xF0) == 0x90)
        fluid_synth_noteon(synth, n.status & 0x0F, n.note, n.velocity);
      else
        fluid_synth_noteoff(synth, n.status & 0x0F, n.note);
    }
    fluid_synth_write_float(synth, 64, l.data(), 0, 1, r.data(), 0, 1);
    benchmark::DoNotOptimize(l.data());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return seconds;
}

void WriteTone(const std::filesystem::path& path, int rate, double seconds, double freq, double amplitude) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  const auto frames = static_cast<int>(seconds * rate);
  std::vector<float> v(2 * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i)
    v[2 * i] = v[2 * i + 1] =
        static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq * i / rate));
  sf_writef_float(f, v.data(), frames);
  sf_close(f);
}

double WholeGraph(const std::vector<TNote>& notes, const std::filesystem::path& dir) {
  WriteTone(dir / "track0.wav", 48000, kSeconds, 220, 0.3);
  for (int b = 0; b < 8; ++b)
    WriteTone(dir / ("beat" + std::to_string(b) + ".wav"), 44100, 0.2, 100 + 50 * b, 0.2);

  TEmbeddedSynth synth;
  TAudioEngine engine(synth);
  engine.PrepareOffline(kBlock);
  // Beat files are loaded before the clock starts, unlike track 0's file, whose opening is part of
  // the measured time.
  for (int b = 0; b < 8; ++b) engine.Player(b).Load((dir / ("beat" + std::to_string(b) + ".wav")).string());
  std::array<int, kEqBands> eq{20, 25, 30, 28, 32, 35, 26, 30, 22, 38};
  engine.Track0().Equaliser().SetCoefficients(EqCoefficients(eq), kRate);
  engine.Track0().SetGain(0, 0.8f);
  engine.Track0().SetSwitch(0, true);
  synth.BeginStream();

  const auto start = Clock::now();
  std::shared_ptr<TAudioStream> audio;
  TAudioStream::Open((dir / "track0.wav").string(), kRate, audio);
  engine.Track0().Player(0).SetFile(audio);
  engine.Track0().Player(0).Play();
  std::vector<float> out(2 * kBlock);
  const auto total = static_cast<std::int64_t>(kSeconds * kRate);
  const double nsPerFrame = 1e9 / kRate;
  std::size_t next = 0;
  // A beat starts every eighth of a second and the players take turns, so each restarts after
  // about one second, well past the end of its 0.2 s file.
  const std::int64_t beatStep = static_cast<std::int64_t>(kRate / 8);
  std::int64_t nextBeat = 0;
  for (std::int64_t at = 0; at < total; at += kBlock) {
    // Events of the next block, stamped one buffer ahead as the device path has them.
    const std::int64_t base = engine.OfflineNowNs();
    for (; next < notes.size() && notes[next].frame < at + kBlock; ++next) {
      const TNote& n = notes[next];
      const std::uint8_t bytes[3] = {n.status, n.note, n.velocity};
      // A note at frame 600 in the block starting at 512 is 88 frames into it; adding one block
      // stamps it 600 frames after base. All of a block's notes and beats are sent before it is
      // rendered.
      synth.Send(bytes, 3, base + static_cast<std::int64_t>((n.frame - at + kBlock) * nsPerFrame));
    }
    for (; nextBeat < at + kBlock; nextBeat += beatStep)
      engine.Player(static_cast<int>((nextBeat / beatStep) % 8))
          .StartAt(base + static_cast<std::int64_t>((nextBeat - at + kBlock) * nsPerFrame));
    engine.RenderOffline(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  synth.EndStream();
  return seconds;
}

// The device guard alone, over as many frames as the graph renders: its share of the graph's cost.
double OutputGuard() {
  std::vector<float> left(kBlock), right(kBlock), out(2 * kBlock);
  for (unsigned i = 0; i < kBlock; ++i) left[i] = right[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
  const auto total = static_cast<std::int64_t>(kSeconds * kRate);
  const auto start = Clock::now();
  for (std::int64_t at = 0; at < total; at += kBlock) {
    // The input never changes, so without this barrier the compiler could reuse one block's result
    // for the whole loop.
    benchmark::DoNotOptimize(left.data());
    for (unsigned i = 0; i < kBlock; ++i) {
      out[2 * i] = GuardedSample(left[i]);
      out[2 * i + 1] = GuardedSample(right[i]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_WholeGraphAgainstFluidSynth(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv-graph-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::vector<TNote> notes = SongNotes();
  double graph = 0, fluid = 0, guard = 0;
  for (auto _ : state) {
    fluid = FluidSynthAlone(notes);
    graph = WholeGraph(notes, dir);
    guard = OutputGuard();
    // Manual timing leaves out the WAV writing and engine set-up inside WholeGraph, as well as the
    // other two measurements.
    state.SetIterationTime(graph);
  }
  std::filesystem::remove_all(dir);
  // Sixty seconds rendered in two give a factor of 30. The values are those of the last iteration,
  // and the registration fixes the count at one.
  state.counters["realtime_factor"] = kSeconds / graph;
  state.counters["fluidsynth_realtime_factor"] = kSeconds / fluid;
  // Above 1 the graph costs more than FluidSynth alone; 1.5 means half as much again.
  state.counters["cost_vs_fluidsynth"] = graph / fluid;
  state.counters["output_guard_pct_of_graph"] = 100 * guard / graph;
}
BENCHMARK(BM_WholeGraphAgainstFluidSynth)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
