// Voices of the built-in synthesiser while the demo song plays: the peak and the mean number
// sounding at once, against the polyphony the synthesiser is given.
//
// BM_DemoSongVoices: the real sequencer on a virtual clock, rendered offline through the audio
// engine, so the run takes the time of the rendering, not of the song.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "project/project_messages.h"
#include "audio/audio_messages.h"
#include "bench_quick.h"
#include "audio/io/audio_engine.h"
#include "bench_window.h"
#include "midi/io/midi_devices.h"
#include "midi/mw_midi_out.h"
#include "project/beat_presets.h"
#include "project/project_loader.h"
#include "sequencer/sequencer.h"
#include "sequencer/tempo.h"

namespace {

// The synthesiser's port, stamping each message with the offline render position.
class TOfflinePort final : public qv::IMidiPort {
 public:
  TOfflinePort(qv::TEmbeddedSynth& synth, const qv::TAudioEngine& engine) : synth_(synth), engine_(engine) {}
  void Send(const std::uint8_t* bytes, std::size_t length) override {
    synth_.Send(bytes, length, engine_.OfflineNowNs());
  }
  std::string Name() const override { return qv::kEmbeddedSynthName; }

 private:
  qv::TEmbeddedSynth& synth_;
  const qv::TAudioEngine& engine_;
};

// The strum timers on the virtual clock: when each running one is next due.
class TVirtualStrums final : public qv::IStrumTimers {
 public:
  void StartStrum(int track, int gapMs) override {
    TStrum& s = strums_.at(track - 1);
    if (!s.running) s.dueMs = nowMs + gapMs;
    s.running = true;
    s.gapMs = gapMs;
  }
  void StopStrum(int track) override { strums_.at(track - 1).running = false; }
  template <class F>
  void RunDue(F&& tick) {
    for (int t = 1; t <= qv::kNoteTracks; ++t) {
      TStrum& s = strums_[t - 1];
      while (s.running && s.dueMs <= nowMs) {
        s.dueMs += s.gapMs;
        tick(t);
      }
    }
  }
  double nowMs = 0;

 private:
  struct TStrum {
    bool running = false;
    int gapMs = 5;
    double dueMs = 0;
  };
  std::array<TStrum, qv::kNoteTracks> strums_{};
};

// The demo project the build generates; the benchmark is skipped when it cannot be read.
std::optional<qv::TProject> DemoSong(benchmark::State& state) {
  const qv::TProjLoadResult loaded =
      qv::ReadProjectFile(qv::DemoProjectPath(QV_GENERATED_DIR), qv::TProject(), qv::ELoadMode::Open);
  if (loaded.Ok()) return loaded.Project->Song;
  state.SkipWithError(("the demo project could not be read: " + qv::ProjectMessage(loaded.Error)).c_str());
  return std::nullopt;
}

void BM_DemoSongVoices(benchmark::State& state) {
  const std::optional<qv::TProject> demo = DemoSong(state);
  if (!demo) return;
  const qv::TProject& song = *demo;
  const int interval = qv::ComputeTempo(song.BPMWhole, song.BPMTenths).Interval;
  const double seconds = static_cast<double>(state.range(0));
  constexpr unsigned kBlock = 64;

  for (auto _ : state) {
    qv::TEmbeddedSynth synth;
    qv::TAudioEngine engine(synth);
    engine.PrepareOffline(qv::TAudioEngine::kOutputBufferFrames);
    synth.BeginStream();
    qv::TMWMIDIOut out(std::make_shared<TOfflinePort>(synth, engine));
    for (int ch = 1; ch <= qv::kChannels; ++ch) out.SendProgramChange(ch, song.Channels[ch - 1].Instr);
    TVirtualStrums strums;
    qv::TSequencer sequencer(song, qv::TSeqOutputs{&out, nullptr, nullptr, &strums});
    sequencer.ResetPlayback();
    sequencer.ClearStoppa();

    std::vector<float> buffer(2 * kBlock);
    const double msPerBlock = 1000.0 * kBlock / engine.SampleRate();
    double nextTickMs = 0, voiceSum = 0;
    long blocks = 0;
    for (double ms = 0; ms < seconds * 1000; ms += msPerBlock, ++blocks) {
      strums.nowMs = ms;
      while (nextTickMs <= ms) {
        sequencer.Tick();
        nextTickMs += interval;
      }
      strums.RunDue([&](int track) { sequencer.StrumTick(track); });
      engine.RenderOffline(buffer.data(), kBlock);
      voiceSum += synth.ActiveVoices();
    }
    sequencer.Silence();
    synth.EndStream();
    state.counters["peak_voices"] = synth.PeakVoices();
    state.counters["mean_voices"] = voiceSum / static_cast<double>(blocks);
    state.counters["polyphony"] = qv::TEmbeddedSynth::kPolyphony;
    state.counters["song_seconds"] = seconds;
  }
}
// Two minutes of the demo, its arrangement repeating.
BENCHMARK(BM_DemoSongVoices)->Arg(qvbench::Sized(120, 3))->Iterations(1)->Unit(benchmark::kSecond);

// The same in the real program: the main window plays the demo through the built-in synthesiser
// and an audio stream on the default output (a PulseAudio null sink in the test set-up); the
// voices are read every 20 ms.
void BM_DemoSongVoicesPlaying(benchmark::State& state) {
  const std::optional<qv::TProject> demo = DemoSong(state);
  if (!demo) return;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quintavel_demo_voices";
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    qv::TEmbeddedSynth& synth = qv::EmbeddedSynth();
    (void)synth.LoadError();  // the program's synthesiser loads in the background: measured loaded
    qv::TAudioEngine engine(synth);
    if (const std::string error = qv::EngineErrorText(engine.Start()); !error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    qvbench::TQuietDialogs dialogs;
    std::shared_ptr<qv::IMWMIDIOut> synthOut = qv::MidiOut(0);
    qv::TFormServices s = qvbench::QuietServices(dialogs, dir / "props", synthOut.get());
    s.AudioOutputs = [&engine] { return std::vector<std::string>{engine.DeviceName()}; };
    s.AudioGraph = &engine;
    auto form = qvbench::StartedWindow(std::move(s));
    form->Song = *demo;
    form->Project().ShowSong();
    form->Transport().SpBtnPlayClick();
    double sum = 0;
    int samples = 0, peak = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
      sum += synth.ActiveVoices();
      peak = std::max(peak, synth.ActiveVoices());
      ++samples;
    });
    sample.start(20);
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(state.range(0)) * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    form->Transport().SpBtnStopClick();
    engine.Stop();
    state.counters["peak_voices"] = peak;
    state.counters["mean_voices"] = samples ? sum / samples : 0;
    state.counters["polyphony"] = qv::TEmbeddedSynth::kPolyphony;
  }
}
BENCHMARK(BM_DemoSongVoicesPlaying)->Arg(qvbench::Sized(30, 2))->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
