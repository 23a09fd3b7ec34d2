// Key-to-sound on a real device: a key of the main window's keyboard pressed (a mouse press
// through the window's own handler) to MIDI output device 0 (the built-in synthesiser) while the
// audio engine plays on a PulseAudio null sink, heard on that sink's monitor.
//
// Each press is stamped on the monotonic clock as it is delivered, and so is the note-on as the
// handler sends it: press to send is the window's half, send to sound the device's. The monitor is captured
// through the recorder's own input stream, each delivered block stamped as it arrives; a note's onset is the
// first loud sample after silence. Blocks come in bursts, so a block's stamp alone dates a sample only to a
// burst. The capture's sample count is the finer clock: around each onset it is tied to the monotonic clock
// by the earliest arrival of a few seconds of blocks (a block is late by a varying delay, never early). The
// capture's least delay is still counted in, so the figure is an upper bound of what a listener hears. Needs
// a PulseAudio server (source scripts/sound-server.sh).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "bare_key_stream.h"
#include "bench_quick.h"
#include "bench_sink.h"
#include "bench_window.h"
#include "busy_cores.h"
#include "midi/io/midi_devices.h"
#include "midi/io/midi_log.h"
#include "midi/ui/keyboard_view.h"
#include "record/io/recorder.h"
#include "soundserver/io/audio_devices.h"

namespace {

using namespace std::chrono_literals;

// Device 0 as the window holds it, with the time of each note-on the handler sends.
class TStampedOut final : public qv::IMWMIDIOut {
 public:
  explicit TStampedOut(qv::IMWMIDIOut& to) : to_(to) {}
  std::int64_t lastNoteOnNs = 0;
  void SendNoteOn(qv::TMIDIChannel c, int n, int v) override {
    lastNoteOnNs = qv::MonotonicNanos();
    to_.SendNoteOn(c, n, v);
  }
  void SendNoteOff(qv::TMIDIChannel c, int n, int v) override { to_.SendNoteOff(c, n, v); }
  void SendProgramChange(qv::TMIDIChannel c, int p) override { to_.SendProgramChange(c, p); }
  void SendChannelVolumeChange(qv::TMIDIChannel c, int v) override { to_.SendChannelVolumeChange(c, v); }
  void SendPanChange(qv::TMIDIChannel c, int v) override { to_.SendPanChange(c, v); }
  void SendModulationWheelChangeHR(qv::TMIDIChannel c, int v) override { to_.SendModulationWheelChangeHR(c, v); }
  void SendPitchWheelChange(qv::TMIDIChannel c, int v) override { to_.SendPitchWheelChange(c, v); }
  void ResetAllControllers(qv::TMIDIChannel c) override { to_.ResetAllControllers(c); }
  void SwitchAllNotesOff(qv::TMIDIChannel c) override { to_.SwitchAllNotesOff(c); }

 private:
  qv::IMWMIDIOut& to_;
};

struct TBlock {
  std::int64_t arrivedNs = 0;
  std::size_t endFrame = 0;  // frames captured up to the end of this block
};

// The capture thread appends; the results are read once the capture has stopped.
struct TCaptured {
  explicit TCaptured(std::size_t frames) {
    level.reserve(frames);
    blocks.reserve(frames / 64);
  }
  void Add(const float* frames, unsigned count) {
    const std::int64_t now = qv::MonotonicNanos();
    for (unsigned i = 0; i < count && level.size() < level.capacity(); ++i)
      level.push_back(std::max(std::fabs(frames[2 * i]), std::fabs(frames[2 * i + 1])));
    if (blocks.size() < blocks.capacity()) blocks.push_back({now, level.size()});
  }
  // The time the frame was at the sink, on the sample clock: the frame's place at the nominal
  // rate plus the least lateness of the blocks within two seconds either side. Local, so that a
  // frame the capture dropped moves only the notes near it. Blocks that came before `fromNs`
  // (while the new capture was still starting, its pace uneven) are left out.
  std::int64_t TimeOf(std::size_t frame, double rate, std::int64_t fromNs) const {
    const double nsPerFrame = 1e9 / rate;
    const auto window = static_cast<std::size_t>(2 * rate);
    double least = INFINITY;
    for (const TBlock& block : blocks) {
      if (block.arrivedNs < fromNs) continue;
      if (block.endFrame + window < frame || block.endFrame > frame + window) continue;
      least = std::min(least, block.arrivedNs - block.endFrame * nsPerFrame);
    }
    if (!std::isfinite(least)) return 0;
    return static_cast<std::int64_t>(std::llround(frame * nsPerFrame + least));
  }
  std::vector<float> level;
  std::vector<TBlock> blocks;
};

// First loud frames after at least `quietFrames` of silence.
std::vector<std::size_t> Onsets(const std::vector<float>& level, float threshold, std::size_t quietFrames) {
  std::vector<std::size_t> onsets;
  std::size_t quiet = 0;
  for (std::size_t i = 0; i < level.size(); ++i) {
    if (level[i] < threshold) {
      ++quiet;
      continue;
    }
    if (quiet >= quietFrames) onsets.push_back(i);
    quiet = 0;
  }
  return onsets;
}

// The drift of the latency over a run (the slope of a line through it, times the run's length).
// A sound server that runs dry moves the sound later at once and the stream's clock follows
// within a few callbacks: the notes in between lie off the line. The robust line (Theil-Sen:
// the median of the slopes between every two notes) is the drift of the clock; the least-squares
// line counts those notes in as well.
struct TDriftFit {
  double robustMs = 0;
  double leastSquaresMs = 0;
  double scatterMs = 0;  // standard deviation of the notes on the robust line
  int offLine = 0;       // notes more than 3 ms off it
};

TDriftFit FitDrift(const std::vector<double>& atS, const std::vector<double>& ms) {
  TDriftFit fit;
  const std::size_t n = ms.size();
  if (n < 3) return fit;
  const double span = atS.back() - atS.front();
  double mt = 0, ml = 0, stt = 0, stl = 0;
  for (std::size_t i = 0; i < n; ++i) mt += atS[i] / n, ml += ms[i] / n;
  for (std::size_t i = 0; i < n; ++i) {
    stt += (atS[i] - mt) * (atS[i] - mt);
    stl += (atS[i] - mt) * (ms[i] - ml);
  }
  fit.leastSquaresMs = stt > 0 ? stl / stt * span : 0;

  std::vector<double> slopes;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (atS[j] > atS[i]) slopes.push_back((ms[j] - ms[i]) / (atS[j] - atS[i]));
  if (slopes.empty()) return fit;
  std::nth_element(slopes.begin(), slopes.begin() + slopes.size() / 2, slopes.end());
  const double slope = slopes[slopes.size() / 2];
  std::vector<double> intercepts;
  for (std::size_t i = 0; i < n; ++i) intercepts.push_back(ms[i] - slope * atS[i]);
  std::nth_element(intercepts.begin(), intercepts.begin() + n / 2, intercepts.end());
  const double intercept = intercepts[n / 2];
  fit.robustMs = slope * span;
  double sum = 0;
  int on = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double residual = ms[i] - (intercept + slope * atS[i]);
    if (std::fabs(residual) > 3) {
      ++fit.offLine;
      continue;
    }
    sum += residual * residual;
    ++on;
  }
  fit.scatterMs = on > 0 ? std::sqrt(sum / on) : 0;
  return fit;
}

// The player under measure: it starts on the sink, a key press is made to sound, and what it
// met is counted.
struct TKeyPlayer {
  std::function<std::string()> start;  // an error, or "" once it plays
  std::function<void()> press;         // stamped by the caller just before
  std::function<void()> release;
  std::function<std::uint64_t()> underruns;
};

// Captures the sink's monitor while the player's key is pressed notes times, apartMs apart, and
// sets the key-to-sound counters. The notes heard within a press either side of an underrun
// (the latency's rule may raise it there) are counted apart: `key_to_sound_p99_clean_ms` is the
// p99 of the others. False when the run could not be made (skipped with why).
bool MeasureKeyToSound(benchmark::State& state, const qvtest::NullSink& sink, unsigned captureFrames,
                       int notes, int apartMs, const TKeyPlayer& player) {
  TCaptured captured(static_cast<std::size_t>(44100 * (notes * (apartMs / 1000.0 + 0.1) + 3)));
  auto capture = qv::MakeDeviceCapture();
  const qv::TRecordError opened = capture->Open("Monitor of " + sink.Description(), 44100, captureFrames,
                                                [&](const float* f, unsigned n) { captured.Add(f, n); });
  if (opened || capture->Start()) {
    state.SkipWithError(("the monitor could not be captured: " + qv::RecordErrorMessage(opened)).c_str());
    return false;
  }
  // A new monitor capture hears nothing for its first second or two: it runs before the
  // player starts.
  std::this_thread::sleep_for(2s);
  const std::int64_t startNs = qv::MonotonicNanos();
  if (const std::string error = player.start(); !error.empty()) {
    state.SkipWithError(error.c_str());
    return false;
  }
  std::this_thread::sleep_for(800ms);  // past the stream's start
  std::vector<std::int64_t> sent;
  std::vector<std::uint64_t> underrunsAt;
  for (int k = 0; k < notes; ++k) {
    // Spread over a buffer period, so that every place a key press can fall on is seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(apartMs) +
                                std::chrono::microseconds((k % 16) * 700));
    underrunsAt.push_back(player.underruns());
    sent.push_back(qv::MonotonicNanos());
    player.press();
    std::this_thread::sleep_for(60ms);
    player.release();
  }
  std::this_thread::sleep_for(600ms);
  underrunsAt.push_back(player.underruns());
  capture->Stop();

  const double rate = capture->Rate();
  const std::vector<std::size_t> onsets = Onsets(captured.level, 0.02f, static_cast<std::size_t>(rate / 10));
  std::vector<double> ms, atS, clean;
  for (std::size_t k = 0; k < sent.size(); ++k) {
    // The onset heard after this press and before the next.
    const std::int64_t next = k + 1 < sent.size() ? sent[k + 1] : INT64_MAX;
    for (const std::size_t onset : onsets) {
      const std::int64_t at = captured.TimeOf(onset, rate, startNs);
      if (at > sent[k] && at < next) {
        ms.push_back((at - sent[k]) / 1e6);
        atS.push_back((sent[k] - sent[0]) / 1e9);
        if (underrunsAt[k + 1] == underrunsAt[k] && (k == 0 || underrunsAt[k] == underrunsAt[k - 1]))
          clean.push_back(ms.back());
        break;
      }
    }
  }
  const TDriftFit fit = FitDrift(atS, ms);
  state.counters["fitted_drift_ms"] = fit.robustMs;
  state.counters["least_squares_drift_ms"] = fit.leastSquaresMs;
  state.counters["scatter_sd_ms"] = fit.scatterMs;
  state.counters["notes_off_line"] = fit.offLine;
  std::sort(ms.begin(), ms.end());
  state.counters["notes_heard"] = static_cast<double>(ms.size());
  state.counters["key_to_sound_median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
  state.counters["key_to_sound_max_ms"] = ms.empty() ? 0 : ms.back();
  state.counters["key_to_sound_p99_ms"] = qvbench::Percentile(ms, 99);
  state.counters["notes_near_underruns"] = static_cast<double>(ms.size() - clean.size());
  state.counters["key_to_sound_p99_clean_ms"] = qvbench::Percentile(clean, 99);
  state.counters["underruns"] = static_cast<double>(underrunsAt.back());
  return true;
}

void BM_KeyToSound(benchmark::State& state) {
  const auto bufferFrames = static_cast<unsigned>(state.range(0));
  const auto latencyChoice = static_cast<unsigned>(state.range(1));
  const auto captureFrames = static_cast<unsigned>(state.range(2));
  const auto notes = static_cast<int>(state.range(3));
  const auto apartMs = static_cast<int>(state.range(4));
  const bool busy = state.range(5) != 0;
  for (auto _ : state) {
    const qvtest::NullSink sink;
    if (!qvbench::SinkReady(state, sink)) return;
    // Every core busy (at normal priority) from before the stream's open: where Automatic meets
    // drop-outs and raises the latency.
    std::optional<qvbench::TBusyCores> cores;
    if (busy) cores.emplace();
    qv::TEmbeddedSynth synth;
    qv::TAudioEngine engine(synth);
    qv::TMidiOutputs outputs(qv::TMidiApi::Alsa, &synth);
    auto device0 = outputs.MidiOut(0);
    TStampedOut out(*device0);
    qvbench::TQuietDialogs dialogs;
    auto form = qvbench::StartedWindow(qvbench::QuietServices(
        dialogs, std::filesystem::temp_directory_path() / "quintavel_key_to_sound_props", &out));
    form->App.FChannel = 10;  // the drum channel: key 37 is the side stick, a sharp attack
    qv::TKeyboardView* keys = form->Channels().KeyboardMain;
    const QPointF at = keys->keyRect(37).center();
    std::vector<double> pressToSendUs;
    const auto mouse = [&](QEvent::Type type, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, keys->mapToGlobal(at), Qt::LeftButton, buttons, {});
      QApplication::sendEvent(keys, &event);
    };
    TKeyPlayer player;
    player.start = [&] {
      engine.SetLatencyChoice(latencyChoice);
      return qv::EngineErrorText(engine.Start(sink.Description(), bufferFrames));
    };
    player.press = [&] {
      QApplication::processEvents();  // the window repaints what the last press lit
      const std::int64_t pressed = qv::MonotonicNanos();
      mouse(QEvent::MouseButtonPress, Qt::LeftButton);
      pressToSendUs.push_back((out.lastNoteOnNs - pressed) / 1e3);
    };
    player.release = [&] { mouse(QEvent::MouseButtonRelease, Qt::NoButton); };
    player.underruns = [&] { return engine.Underruns(); };
    if (!MeasureKeyToSound(state, sink, captureFrames, notes, apartMs, player)) return;
    state.counters["press_to_send_median_us"] = qvbench::Percentile(pressToSendUs, 50);
    state.counters["press_to_send_p99_us"] = qvbench::Percentile(pressToSendUs, 99);
    state.counters["buffer_frames"] = engine.BufferFrames();
    state.counters["latency_frames"] = engine.LatencyInForce();
    state.counters["latency_raises"] = engine.LatencyRaises();
    state.counters["stream_latency_frames"] = static_cast<double>(engine.StreamLatencyFrames());
    state.counters["clock_restarts"] = engine.ClockRestarts();
    state.counters["clock_steps"] = engine.ClockSteps();
    state.counters["stream_rests"] = static_cast<double>(engine.Rests());
    engine.Stop();
  }
}

void BM_BareKeyToSound(benchmark::State& state) {
  const auto latency = static_cast<unsigned>(state.range(0));
  const auto notes = static_cast<int>(state.range(1));
  for (auto _ : state) {
    const qvtest::NullSink sink;
    if (!qvbench::SinkReady(state, sink)) return;
    qvbench::TBareKeyStream bare;
    TKeyPlayer player;
    player.start = [&] {
      return bare.Open(sink.Description(), latency, 44100) ? std::string() : std::string("no stream");
    };
    player.press = [&] { bare.Press(); };
    player.release = [] {};
    player.underruns = [&] { return bare.Underruns(); };
    if (!MeasureKeyToSound(state, sink, 64, notes, 500, player)) return;
    state.counters["latency_frames"] = latency;
  }
}
BENCHMARK(BM_BareKeyToSound)
    ->Args({512, qvbench::Sized(16, 3)})
    ->Args({768, qvbench::Sized(16, 3)})
    ->Args({1024, qvbench::Sized(16, 3)})
    ->ArgNames({"latency", "notes"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The engine's own buffer, and 512 frames for comparison; the monitor in 64-frame blocks; 16
// notes half a second apart, then 240 over two minutes for the drift of the sound against the
// send times; then 16 notes at rest: each long after the last one's tails, when the stream
// rests.
// At each latency (0: Automatic, the least the server takes).
BENCHMARK(BM_KeyToSound)
    ->Args({qv::TAudioEngine::kOutputBufferFrames, 0, 64, qvbench::Sized(16, 3), 500, 0})
    ->Args({qv::TAudioEngine::kOutputBufferFrames, 256, 64, qvbench::Sized(16, 3), 500, 0})
    ->Args({qv::TAudioEngine::kOutputBufferFrames, 512, 64, qvbench::Sized(16, 3), 500, 0})
    ->Args({qv::TAudioEngine::kOutputBufferFrames, 1024, 64, qvbench::Sized(16, 3), 500, 0})
    ->Args({512, 0, 64, qvbench::Sized(16, 3), 500, 0})
    ->Args({qv::TAudioEngine::kOutputBufferFrames, 0, 64, qvbench::Sized(240, 3), 500, 0})
    ->Args({qv::TAudioEngine::kOutputBufferFrames, 0, 64, qvbench::Sized(16, 2), qvbench::Sized(9000, 500),
            0})
    ->Args({qv::TAudioEngine::kOutputBufferFrames, 0, 64, qvbench::Sized(16, 3), 500, 1})
    ->ArgNames({"buffer", "latency", "capture", "notes", "apart_ms", "busy"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
