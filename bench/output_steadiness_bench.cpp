// The sound goes on, quiet and with every core busy: the program's stream plays track 0 (a
// tone) and synthesiser notes on a null sink of its own, beside a bare asynchronous client of
// the same latency that plays a tone on a second sink (the reference), and a bare RtAudio
// stream on a third where RtAudio is installed (the program's old device layer). Each one's
// callbacks that came more than a block period late are counted, and the gaps (8 or more
// frames of silence) heard on each sink's monitor. Goal: the program no worse than the
// asynchronous reference.
//
// At each gap heard, the callbacks of that stream in the 150 ms before it tell why: the most
// one came late after the previous one's frames had played out (a wake-up), the longest one
// took (a render), and frames that were not ready. The program runs with its render ahead
// (ahead:1) or rendering in the server's callback as the reference does (ahead:0).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "../tests/support/sound_measure.h"
#include "soundserver/io/audio_devices.h"
#include "audio/io/audio_engine.h"
#include "bench_quick.h"
#include "bench_sink.h"
#include "busy_cores.h"
#include "midi/io/midi_devices.h"
#include "midi/io/midi_log.h"
#include "record/io/recorder.h"
#include "reference_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// A monitor of a sink, captured for its gaps, with the time each piece of it came.
class TMonitor {
 public:
  explicit TMonitor(const std::string& sinkDescription) {
    capture_ = qv::MakeDeviceCapture();
    heard_.reserve(2 * 44100 * 200);
    ok_ = capture_
              ->Open("Monitor of " + sinkDescription, 44100, 1024,
                     [this](const float* f, unsigned n) {
                       for (unsigned i = 0; i < 2 * n; ++i)
                         heard_.push_back(static_cast<short>(std::clamp(f[i], -1.0f, 1.0f) * 32767));
                       pieces_.push_back({qv::MonotonicNanos(), heard_.size() / 2});
                     })
                    .Code == qv::ERecordError::None &&
          !capture_->Start();
  }
  // The gaps heard (-1: the monitor could not be captured).
  int Gaps() {
    if (!ok_) return -1;
    Stop();
    return static_cast<int>(qvbench::ZeroGapList(heard_).size());
  }
  // Each gap with the monotonic time its first frame was captured (about when it played).
  std::vector<std::pair<std::int64_t, qvbench::TGap>> TimedGaps() {
    std::vector<std::pair<std::int64_t, qvbench::TGap>> out;
    if (!ok_) return out;
    Stop();
    for (const qvbench::TGap& g : qvbench::ZeroGapList(heard_)) {
      auto piece = std::lower_bound(pieces_.begin(), pieces_.end(), g.frame + 1,
                                    [](const auto& p, std::size_t f) { return p.second < f; });
      if (piece == pieces_.end()) continue;
      const double rate = capture_->Rate() > 0 ? capture_->Rate() : 44100.0;
      out.push_back({piece->first - static_cast<std::int64_t>((piece->second - g.frame) * 1e9 / rate), g});
    }
    return out;
  }

 private:
  void Stop() {
    if (stopped_) return;
    capture_->Stop();
    stopped_ = true;
  }
  std::unique_ptr<qv::ICaptureSource> capture_;
  std::vector<short> heard_;
  std::vector<std::pair<std::int64_t, std::size_t>> pieces_;  // time, frames captured by then
  bool ok_ = false;
  bool stopped_ = false;
};

// What the callbacks did shortly before a gap; and over the whole run.
struct TWhy {
  double lateMs = 0;    // the most a callback came after the previous one's frames had played
  double lengthMs = 0;  // the longest callback
  unsigned notReady = 0;
};

TWhy WhyAt(const std::vector<qv::TCallbackRecord>& trace, std::int64_t atNs) {
  TWhy why;
  for (const qv::TCallbackRecord& r : trace)
    if (r.startNs > atNs - 150'000'000 && r.startNs <= atNs + 10'000'000) {
      why.lateMs = std::max(why.lateMs, r.lateNs * 1e-6);
      why.lengthMs = std::max(why.lengthMs, r.lengthNs * 1e-6);
      why.notReady += r.silentFrames;
    }
  return why;
}

// The gaps of one stream, each explained, printed; counters of late wake-ups and long renders.
void Explain(benchmark::State& state, const char* who, TMonitor& monitor,
             const std::vector<qv::TCallbackRecord>& trace, double bufferMs) {
  int byWake = 0, byLength = 0, other = 0;
  for (const auto& [ns, gap] : monitor.TimedGaps()) {
    const TWhy why = WhyAt(trace, ns);
    std::fprintf(stderr, "  %s gap of %.1f ms: callback %.1f ms late, longest %.2f ms, %u frames not ready\n",
                 who, gap.frames / 44.1, why.lateMs, why.lengthMs, why.notReady);
    // The server asks again once a quarter of its buffer has played: a callback later than the
    // rest of it finds the buffer dry.
    if (why.notReady > 0 || why.lengthMs > bufferMs / 2)
      ++byLength;
    else if (why.lateMs > 0.75 * bufferMs)
      ++byWake;
    else
      ++other;
  }
  std::vector<double> lengths, lates;
  for (const qv::TCallbackRecord& r : trace) {
    lengths.push_back(r.lengthNs * 1e-6);
    lates.push_back(r.lateNs * 1e-6);
  }
  std::sort(lengths.begin(), lengths.end());
  std::sort(lates.begin(), lates.end());
  auto at = [](const std::vector<double>& v, double q) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
  };
  const std::string w = who;
  state.counters[w + "_gaps_late_wake"] = byWake;
  state.counters[w + "_gaps_long_render"] = byLength;
  state.counters[w + "_gaps_other"] = other;
  state.counters[w + "_length_p999_ms"] = at(lengths, 0.999);
  state.counters[w + "_length_max_ms"] = lengths.empty() ? 0 : lengths.back();
  state.counters[w + "_late_p999_ms"] = at(lates, 0.999);
  state.counters[w + "_late_max_ms"] = lates.empty() ? 0 : lates.back();
  state.counters[w + "_late_over_10ms"] =
      static_cast<double>(std::count_if(lates.begin(), lates.end(), [](double l) { return l > 10; }));
}

void BM_OutputSteadiness(benchmark::State& state) {
  const int seconds = static_cast<int>(state.range(0));
  const bool busy = state.range(1) != 0;
  const bool ahead = state.range(2) != 0;
  for (auto _ : state) {
    const qvtest::NullSink sink, referenceSink, rtSink;
    if (!qvbench::SinkReady(state, sink) || !referenceSink.Loaded() || !rtSink.Loaded()) return;
    qv::ReprobeAudioDevices();
    qv::TEmbeddedSynth& synth = qv::EmbeddedSynth();
    (void)synth.LoadError();  // the program's synthesiser loads in the background: measured loaded
    qv::TAudioEngine engine(synth);
    engine.SetRenderAhead(ahead);
    if (const std::string error = qv::EngineErrorText(engine.Start(sink.Description())); !error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    // The program settles on its latency first (the window opens the stream again at each
    // raise; here the benchmark does), then the bare client opens at the same latency.
    {
      std::optional<qvbench::TBusyCores> settleLoad;
      if (busy) settleLoad.emplace();
      int applied = 0;
      const auto settled = Clock::now() + std::chrono::seconds(qvbench::Sized(20, 2));
      while (Clock::now() < settled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (engine.LatencyRaises() > applied) {
          applied = engine.LatencyRaises();
          (void)engine.Restart(sink.Description());
        }
      }
    }
    const unsigned chosen = engine.LatencyInForce();
    const int raises = engine.LatencyRaises();
    const std::uint64_t underruns0 = engine.Underruns();
    qvbench::TBareAsyncStream reference;
    if (!reference.Open(referenceSink.Description(), chosen)) {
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
    const std::string opened = qv::AudioFileReason(qv::TAudioStream::Open(wav.string(), engine.SampleRate(), tone));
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

    // Track 0 sounds before the monitors listen: its gain rises from nothing over the first
    // moments, and a tone that faint is digital silence between its peaks, which is no gap.
    t0.Player(0).Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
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
    const double outputMs = (engine.StreamLatencyFrames() + engine.AheadFrames()) / 44.1;
    state.counters["program_monitor_gaps"] = programMonitor.Gaps();
    state.counters["reference_monitor_gaps"] = referenceMonitor.Gaps();
    state.counters["program_output_latency_ms"] = outputMs;
    state.counters["program_latency_frames"] = chosen;
    state.counters["program_latency_raises"] = raises;
    state.counters["program_underruns"] = static_cast<double>(engine.Underruns() - underruns0);
    state.counters["program_late_callbacks"] = static_cast<double>(engine.LateCallbacks() - engineLate0);
    state.counters["reference_late_callbacks"] =
        static_cast<double>(reference.Count().Late() - referenceLate0);
#if QV_HAVE_RTAUDIO
    state.counters["rtaudio_monitor_gaps"] = rtOpen ? rtMonitor.Gaps() : -1;
    state.counters["rtaudio_late_callbacks"] =
        rtOpen ? static_cast<double>(rtReference.Count().Late() - rtLate0) : -1;
#endif
    engine.Stop();
    const double bufferMs = chosen / 44.1;
    std::fprintf(stderr, "%s, %s, render %s:\n", busy ? "every core busy" : "quiet", "60 s",
                 ahead ? "ahead" : "in the callback");
    Explain(state, "program", programMonitor, engine.Trace().Records(), bufferMs - engine.AheadFrames() / 44.1);
    Explain(state, "reference", referenceMonitor, reference.Count().Trace().Records(), bufferMs);
    std::uint64_t inlineFrames = 0, silentFrames = 0, frames = 0;
    for (const qv::TCallbackRecord& r : engine.Trace().Records()) {
      inlineFrames += r.inlineFrames;
      silentFrames += r.silentFrames;
      frames += r.frames;
    }
    state.counters["program_inline_percent"] = frames ? 100.0 * inlineFrames / frames : 0;
    state.counters["program_not_ready_frames"] = static_cast<double>(silentFrames);
    state.counters["program_callbacks"] = static_cast<double>(engine.Callbacks());
    state.counters["reference_callbacks"] = static_cast<double>(reference.Count().Callbacks());
    state.counters["track0_underruns"] = static_cast<double>(tone->Underruns());
    state.counters["busy_threads"] = load ? static_cast<double>(load->Count()) : 0;
  }
}
// Four pairs of each kind (QUINTAVEL_BENCH_PAIRS sets another count), interleaved: the program
// with its render ahead and as it rendered before, in the server's callback, quiet and with
// every core busy, so a change in the machine's other load falls on all of them.
int Pairs() {
  const char* p = std::getenv("QUINTAVEL_BENCH_PAIRS");
  return qvbench::Sized(p ? std::max(1, std::atoi(p)) : 4, 1);
}
void PairArgs(benchmark::internal::Benchmark* b) {
  for (int k = 0; k < Pairs(); ++k)
    for (int busy : {0, 1})
      for (int ahead : {1, 0}) b->Args({qvbench::Sized(60, 2), busy, ahead});
}
BENCHMARK(BM_OutputSteadiness)
    ->Apply(PairArgs)
    ->ArgNames({"seconds", "busy", "ahead"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
