// The sound goes on, quiet and with every core busy: the program's stream plays track 0 (a
// tone) and synthesiser notes on a null sink of its own, beside a bare asynchronous client of
// the same latency that plays a tone on a second sink (the reference), and a bare RtAudio
// stream on a third where RtAudio is installed (the program's old device layer). Each one's
// callbacks that came more than a block period late are counted, and the gaps (8 or more
// frames of silence) heard on each sink's monitor. Goal: the program no worse than the
// asynchronous reference.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "../tests/support/sound_measure.h"
#include "audio/io/server/audio_devices.h"
#include "audio/io/audio_engine.h"
#include "bench_quick.h"
#include "bench_sink.h"
#include "busy_cores.h"
#include "midi/io/midi_devices.h"
#include "record/io/recorder.h"
#include "reference_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// A monitor of a sink, captured for its gaps.
class TMonitor {
 public:
  explicit TMonitor(const std::string& sinkDescription) {
    capture_ = qv::MakeDeviceCapture();
    ok_ = capture_
              ->Open("Monitor of " + sinkDescription, 44100, 1024,
                     [this](const float* f, unsigned n) {
                       for (unsigned i = 0; i < 2 * n; ++i)
                         heard_.push_back(static_cast<short>(std::clamp(f[i], -1.0f, 1.0f) * 32767));
                     })
              .empty() &&
          capture_->Start().empty();
  }
  // The gaps heard (-1: the monitor could not be captured).
  int Gaps() {
    if (!ok_) return -1;
    capture_->Stop();
    return qvbench::ZeroGaps(heard_);
  }

 private:
  std::unique_ptr<qv::ICaptureSource> capture_;
  std::vector<short> heard_;
  bool ok_ = false;
};

void BM_OutputSteadiness(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const bool busy = state.range(1) != 0;
  for (auto _ : state) {
    const qvtest::NullSink sink, referenceSink, rtSink;
    if (!qvbench::SinkReady(state, sink) || !referenceSink.Loaded() || !rtSink.Loaded()) return;
    qv::ReprobeAudioDevices();
    qv::TEmbeddedSynth& synth = qv::EmbeddedSynth();
    (void)synth.LoadError();  // the program's synthesiser loads in the background: measured loaded
    qv::TAudioEngine engine(synth);
    if (const std::string error = engine.Start(sink.Description()); !error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    qvbench::TBareAsyncStream reference;
    if (!reference.Open(referenceSink.Description())) {
      state.SkipWithError("the reference stream could not be opened");
      return;
    }
#if QV_HAVE_RTAUDIO
    qvbench::TBareRtAudioStream rtReference;
    const bool rtOpen = rtReference.Open(rtSink.Description());
#endif
    // Track 0: a 1 kHz tone for the whole run, streamed from a file as the program plays it.
    const std::filesystem::path wav =
        std::filesystem::temp_directory_path() / ("qv-steadiness-" + std::to_string(::getpid()) + ".wav");
    {
      SF_INFO info{};
      info.samplerate = static_cast<int>(engine.SampleRate());
      info.channels = 2;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
      const auto frames = static_cast<std::size_t>((seconds + 5) * engine.SampleRate());
      std::vector<float> v(2 * frames);
      for (std::size_t i = 0; i < frames; ++i)
        v[2 * i] = v[2 * i + 1] = 0.25f * static_cast<float>(std::sin(2 * M_PI * 1000 * i / engine.SampleRate()));
      sf_writef_float(f, v.data(), static_cast<sf_count_t>(frames));
      sf_close(f);
    }
    std::shared_ptr<qv::TAudioStream> tone;
    const std::string opened = qv::TAudioStream::Open(wav.string(), engine.SampleRate(), tone);
    std::filesystem::remove(wav);  // the stream keeps its descriptor
    if (!opened.empty()) {
      state.SkipWithError(("the tone could not be opened: " + opened).c_str());
      return;
    }
    qv::TTrack0Chain& t0 = engine.Track0();
    t0.Player(0).SetFile(tone);
    t0.SetSwitch(0, true);
    t0.SetGain(0, 1.0f);
    // Every stream plays before the counts begin: an idle sink holds a new stream back a while.
    const auto settle = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < settle && (!engine.Flowing() || reference.Count().Callbacks() < 20))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));

    TMonitor programMonitor(sink.Description()), referenceMonitor(referenceSink.Description());
#if QV_HAVE_RTAUDIO
    TMonitor rtMonitor(rtSink.Description());
#endif
    std::optional<qvbench::TBusyCores> load;
    if (busy) load.emplace();
    const std::uint64_t engineLate0 = engine.LateCallbacks(), referenceLate0 = reference.Count().Late();
#if QV_HAVE_RTAUDIO
    const std::uint64_t rtLate0 = rtReference.Count().Late();
#endif
    t0.Player(0).Play();
    qv::TMidiOutputs outputs(qv::TMidiApi::Alsa, &synth);
    auto out = outputs.MidiOut(0);
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    for (int k = 0; Clock::now() < until; ++k) {  // the song: a note every quarter second
      out->SendNoteOn(1, 60 + k % 12, 90);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      out->SendNoteOff(1, 60 + k % 12, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (load) load->Stop();
    state.counters["program_monitor_gaps"] = programMonitor.Gaps();
    state.counters["reference_monitor_gaps"] = referenceMonitor.Gaps();
    state.counters["program_late_callbacks"] = static_cast<double>(engine.LateCallbacks() - engineLate0);
    state.counters["reference_late_callbacks"] =
        static_cast<double>(reference.Count().Late() - referenceLate0);
#if QV_HAVE_RTAUDIO
    state.counters["rtaudio_monitor_gaps"] = rtOpen ? rtMonitor.Gaps() : -1;
    state.counters["rtaudio_late_callbacks"] =
        rtOpen ? static_cast<double>(rtReference.Count().Late() - rtLate0) : -1;
#endif
    engine.Stop();
    state.counters["program_callbacks"] = static_cast<double>(engine.Callbacks());
    state.counters["reference_callbacks"] = static_cast<double>(reference.Count().Callbacks());
    state.counters["track0_underruns"] = static_cast<double>(tone->Underruns());
    state.counters["busy_threads"] = load ? static_cast<double>(load->Count()) : 0;
  }
}
BENCHMARK(BM_OutputSteadiness)
    ->Args({qvbench::Sized(60, 2), 0})
    ->Args({qvbench::Sized(60, 2), 1})
    ->ArgNames({"seconds", "busy"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
