// The sound goes on under load: the program's stream plays track 0 (a tone) and synthesiser
// notes on a null sink of its own while every core is kept busy, beside a bare RtAudio stream
// of the same buffering on the same sink that renders silence (the reference client). Each
// one's callbacks that came more than one buffer period late are counted; the gaps heard on the
// sink's monitor are counted from a capture of it. Goal: no more late callbacks than the
// reference's.
#include <benchmark/benchmark.h>
#include <rtaudio/RtAudio.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "../tests/support/sound_measure.h"
#include "audio/io/audio_devices.h"
#include "audio/io/audio_engine.h"
#include "bench_quick.h"
#include "bench_sink.h"
#include "busy_cores.h"
#include "midi/io/midi_devices.h"
#include "record/io/recorder.h"

namespace {

using Clock = std::chrono::steady_clock;

// The reference: RtAudio alone, the same buffer size and count, silence.
class TBareStream {
 public:
  bool Open(const std::string& device, unsigned frames) {
    try {
      audio_ = std::make_unique<RtAudio>(qv::PreferredAudioApi());
      audio_->showWarnings(false);
      RtAudio::StreamParameters params;
      for (unsigned id = 0; id < audio_->getDeviceCount(); ++id)
        if (audio_->getDeviceInfo(id).name == device) params.deviceId = id;
      params.nChannels = 2;
      RtAudio::StreamOptions options;
      options.streamName = "Reference";
      options.numberOfBuffers = qv::TAudioEngine::kDeviceBuffers;
      periodNs_ = 1e9 * frames / 44100.0;
      audio_->openStream(&params, nullptr, RTAUDIO_FLOAT32, 44100, &frames, &Callback, this, &options);
      audio_->startStream();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  ~TBareStream() {
    try {
      if (audio_ && audio_->isStreamRunning()) audio_->stopStream();
    } catch (const std::exception&) {
    }
  }
  std::uint64_t Late() const { return late_.load(); }
  std::uint64_t Callbacks() const { return callbacks_.load(); }

 private:
  static int Callback(void* out, void*, unsigned frames, double, unsigned, void* user) {
    auto* self = static_cast<TBareStream*>(user);
    std::fill_n(static_cast<float*>(out), 2 * frames, 0.0f);
    const auto now = Clock::now();
    if (self->callbacks_ > 0 &&
        std::chrono::duration<double, std::nano>(now - self->last_).count() > 2 * self->periodNs_)
      ++self->late_;
    self->last_ = now;
    ++self->callbacks_;
    return 0;
  }
  std::unique_ptr<RtAudio> audio_;
  double periodNs_ = 0;
  Clock::time_point last_;
  std::atomic<std::uint64_t> late_{0}, callbacks_{0};
};

void BM_OutputSteadinessUnderLoad(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const qvtest::NullSink sink;
    if (!qvbench::SinkReady(state, sink)) return;
    qv::TEmbeddedSynth& synth = qv::EmbeddedSynth();
    (void)synth.LoadError();  // the program's synthesiser loads in the background: measured loaded
    qv::TAudioEngine engine(synth);
    if (const std::string error = engine.Start(sink.Description()); !error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    TBareStream reference;
    if (!reference.Open(sink.Description(), engine.BufferFrames())) {
      state.SkipWithError("the reference stream could not be opened");
      return;
    }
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

    // The monitor, for the gaps; and every core busy.
    std::vector<short> heard;
    auto capture = qv::MakeRtAudioCapture();
    const bool capturing =
        capture->Open("Monitor of " + sink.Description(), 44100, 1024,
                      [&](const float* f, unsigned n) {
                        for (unsigned i = 0; i < 2 * n; ++i)
                          heard.push_back(static_cast<short>(std::clamp(f[i], -1.0f, 1.0f) * 32767));
                      })
            .empty() &&
        capture->Start().empty();
    qvbench::TBusyCores load;

    const std::uint64_t engineLate0 = engine.LateCallbacks(), referenceLate0 = reference.Late();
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
    load.Stop();
    if (capturing) capture->Stop();
    engine.Stop();

    const qvtest::TToneMeasure m = qvtest::MeasureTone(heard, 2, 44100);
    state.counters["program_late_callbacks"] = static_cast<double>(engine.LateCallbacks() - engineLate0);
    state.counters["reference_late_callbacks"] = static_cast<double>(reference.Late() - referenceLate0);
    state.counters["program_callbacks"] = static_cast<double>(engine.Callbacks());
    state.counters["reference_callbacks"] = static_cast<double>(reference.Callbacks());
    state.counters["monitor_gaps"] = capturing ? m.gaps : -1;
    state.counters["track0_underruns"] = static_cast<double>(tone->Underruns());
    state.counters["busy_threads"] = static_cast<double>(load.Count());
  }
}
BENCHMARK(BM_OutputSteadinessUnderLoad)
    ->Arg(qvbench::Sized(60, 2))
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
