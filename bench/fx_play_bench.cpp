// Track 0 through an effect plug-in as the program plays it: the engine's stream on a null sink
// of its own plays a tone through our test gain (half the level) in its helper process, quiet
// or with every core kept busy beside it. The sink's monitor is cut into 10 ms windows, each
// one the effect's level, louder (the dry signal, in part or whole: the effect flickered out),
// or with a gap (8 or more frames of silence). QUINTAVEL_BENCH_SECONDS sets the length (600).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "soundserver/io/audio_devices.h"
#include "bench_quick.h"
#include "bench_sink.h"
#include "busy_cores.h"
#include "record/io/recorder.h"
#include "test_effect.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr float kToneAmp = 0.25f;
constexpr double kGain = 0.5;  // the test gain's own setting
constexpr unsigned kGapFrames = 8;

enum class EWindow { Wet, Dry, Gap, Other };

// The monitor, window by window as it comes (the capture's thread does no more than this).
class TWindowMonitor {
 public:
  explicit TWindowMonitor(const std::string& sinkDescription) {
    capture_ = qv::MakeDeviceCapture();
    ok_ = capture_
              ->Open("Monitor of " + sinkDescription, 44100, 1024,
                     [this](const float* f, unsigned n) { Feed(f, n); })
                    .Code == qv::ERecordError::None &&
          !capture_->Start();
    window_ = static_cast<unsigned>(capture_->Rate() / 100);
  }
  bool Ok() const { return ok_; }
  std::vector<EWindow> Stop() {
    if (ok_) capture_->Stop();
    return windows_;
  }

 private:
  void Feed(const float* f, unsigned n) {
    const double wet = kGain * kToneAmp / std::sqrt(2.0);
    for (unsigned i = 0; i < n; ++i) {
      const float x = f[2 * i];
      sum_ += double(x) * x;
      zeros_ = std::fabs(x) < 2.0f / 32768 ? zeros_ + 1 : 0;
      gap_ = gap_ || zeros_ >= kGapFrames;
      if (++at_ < window_) continue;
      const double rms = std::sqrt(sum_ / window_);
      // Louder than the effect's level by more than 1 dB: some of the window is dry.
      windows_.push_back(gap_                ? EWindow::Gap
                         : rms > wet * 1.122 ? EWindow::Dry
                         : rms > wet / 1.122 ? EWindow::Wet
                                             : EWindow::Other);
      at_ = 0;
      sum_ = 0;
      gap_ = false;
    }
  }
  std::unique_ptr<qv::ICaptureSource> capture_;
  bool ok_ = false;
  unsigned window_ = 441, at_ = 0, zeros_ = 0;
  double sum_ = 0;
  bool gap_ = false;
  std::vector<EWindow> windows_;
};

// A tone file for the whole run, streamed from disk as the program plays a file.
std::shared_ptr<qv::TAudioStream> ToneFile(double rate, int seconds, std::string& error) {
  const std::filesystem::path wav =
      std::filesystem::temp_directory_path() / ("qv-fxplay-" + std::to_string(::getpid()) + ".wav");
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(wav.c_str(), SFM_WRITE, &info);
  if (!f) {
    error = "the tone file could not be written";
    return nullptr;
  }
  // One second of whole periods, again and again.
  std::vector<float> v(2 * static_cast<std::size_t>(rate));
  for (std::size_t i = 0; i < v.size() / 2; ++i)
    v[2 * i] = v[2 * i + 1] = kToneAmp * static_cast<float>(std::sin(2 * M_PI * 1000 * double(i) / rate));
  for (int s = 0; s < seconds; ++s) sf_writef_float(f, v.data(), static_cast<sf_count_t>(v.size() / 2));
  sf_close(f);
  std::shared_ptr<qv::TAudioStream> tone;
  error = qv::AudioFileReason(qv::TAudioStream::Open(wav.string(), rate, tone));
  std::filesystem::remove(wav);  // the stream keeps its descriptor
  return tone;
}

void BM_FxPlay(benchmark::State& state) {
  const char* env = std::getenv("QUINTAVEL_BENCH_SECONDS");
  const int seconds = qvbench::Sized(env && std::atoi(env) > 0 ? std::atoi(env) : 600, 2);
  const bool busy = state.range(0) != 0;
  for (auto _ : state) {
    const qvtest::NullSink sink;
    if (!qvbench::SinkReady(state, sink)) return;
    qv::ReprobeAudioDevices();
    qv::TEmbeddedSynth& synth = qv::EmbeddedSynth();
    qv::TAudioEngine engine(synth);
    if (const std::string error = qv::EngineErrorText(engine.Start(sink.Description())); !error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::shared_ptr<qv::TFxProxy> fx = qvbench::StartTestGain(state);
    if (!fx) return;
    if (!engine.SetInsert(qv::EInsertMode::Effect, fx)) {
      state.SkipWithError("the effect could not be put into the insert");
      return;
    }
    engine.SetLatencyCompensation(fx->Latency());
    std::string error;
    auto tone = ToneFile(engine.SampleRate(), seconds + 10, error);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    qv::TTrack0Chain& t0 = engine.Track0();
    t0.Player(0).SetFile(tone);
    t0.SetSwitch(0, true);
    t0.SetGain(0, 1.0f);
    t0.Player(0).Play();
    // The stream flows and the effect has faded in before the monitor listens.
    const auto settle = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < settle && !engine.Flowing())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    TWindowMonitor monitor(sink.Description());
    if (!monitor.Ok()) {
      state.SkipWithError("the sink's monitor could not be captured");
      return;
    }
    std::optional<qvbench::TBusyCores> load;
    if (busy) load.emplace();
    const unsigned late0 = fx->LateBlocks();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    if (load) load->Stop();
    std::vector<EWindow> windows = monitor.Stop();
    const bool failed = fx->Failed();
    const unsigned late = fx->LateBlocks() - late0;
    const double latencyMs = 1000.0 * fx->Latency() / engine.SampleRate();
    engine.Stop();
    // The monitor's first and last windows may hold its own start and end.
    if (windows.size() > 4) windows = std::vector<EWindow>(windows.begin() + 2, windows.end() - 2);
    // A drop-out: a run of windows that sound without the effect (a gap is counted apart).
    std::size_t counts[4] = {}, dropouts = 0, run = 0, longest = 0;
    for (const EWindow w : windows) {
      ++counts[static_cast<int>(w)];
      run = w == EWindow::Dry || w == EWindow::Other ? run + 1 : 0;
      if (run == 1) ++dropouts;
      longest = std::max(longest, run);
    }
    const double n = std::max<std::size_t>(windows.size(), 1);
    state.counters["windows"] = static_cast<double>(windows.size());
    state.counters["without_effect_percent"] = 100.0 * (counts[1] + counts[3]) / n;
    state.counters["gap_percent"] = 100.0 * counts[2] / n;
    state.counters["dropouts"] = static_cast<double>(dropouts);
    state.counters["longest_dropout_ms"] = 10.0 * static_cast<double>(longest);
    state.counters["late_blocks"] = late;
    state.counters["removed"] = failed;
    state.counters["effect_latency_ms"] = latencyMs;
    std::fprintf(stderr, "%s, %d s: %zu windows, %zu dry, %zu with a gap, %zu other; %u late blocks%s\n",
                 busy ? "every core busy" : "quiet", seconds, windows.size(), counts[1], counts[2], counts[3],
                 late, failed ? "; the effect was removed" : "");
  }
}
BENCHMARK(BM_FxPlay)->ArgName("busy")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
