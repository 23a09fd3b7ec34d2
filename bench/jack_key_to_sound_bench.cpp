// Key to sound on JACK: a jackd of the benchmark's own on the dummy driver (48 kHz), the program's
// audio engine on it (its stream's latency is the server's period) and, beside it, the bare client
// at the same period. A note-on is sent to MIDI output device 0 (the built-in synthesiser) and
// heard by a JACK client of the benchmark's own on the player's output ports. A frame is dated on
// JACK's own clock: the time of its cycle's first frame, its place in the cycle and the playback
// latency JACK gives the player's port (what the dummy driver would hold before the sound).
//
// The sound library takes its JACK backend only where no PulseAudio answers:
//   PULSE_SERVER=unix:/nonexistent ./build-rel/bench/quintavel_bench --benchmark_filter=BM_JackKeyToSound
#include <benchmark/benchmark.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/jack_server.h"
#include "audio/audio_messages.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "bare_key_stream.h"
#include "bench_quick.h"
#include "midi/io/midi_devices.h"
#include "midi/io/midi_log.h"
#include "midi/live_send.h"
#include "soundserver/io/audio_devices.h"

namespace {

using namespace std::chrono_literals;

constexpr int kJackRate = 48000;

// Hears the ports it is connected to and keeps the time of each onset (a loud frame after
// 100 ms of quiet), in its process callback: no lock, nothing allocated there.
class TJackListener {
 public:
  TJackListener() {
    client_ = jack_client_open("QvKeyListener", JackNoStartServer, nullptr);
    if (!client_) return;
    onsetsNs_.assign(4096, 0);
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &Process, this);
    if (!in_ || jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~TJackListener() {
    if (client_) jack_client_close(client_);
  }
  bool Ok() const { return client_ != nullptr; }
  // Connects every output port of the client of that name (the player) to the listener; the
  // playback latency JACK gives that client's first port, in frames.
  bool Hear(const std::string& clientPrefix, unsigned& playbackFrames) {
    const char** ports =
        jack_get_ports(client_, (clientPrefix + ".*").c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    if (!ports) return false;
    bool any = false;
    for (const char** p = ports; *p; ++p) {
      if (jack_connect(client_, *p, jack_port_name(in_)) == 0) any = true;
      if (p == ports) {
        jack_latency_range_t range{};
        jack_port_get_latency_range(jack_port_by_name(client_, *p), JackPlaybackLatency, &range);
        playbackFrames = range.max;
      }
    }
    jack_free(ports);
    return any;
  }
  // JACK's clock less the monotonic clock the presses are stamped on (the least of a few
  // readings taken between two of the other's).
  std::int64_t ClockOffsetNs() const {
    std::int64_t best = INT64_MAX, offset = 0;
    for (int i = 0; i < 16; ++i) {
      const std::int64_t before = qv::MonotonicNanos();
      const auto jack = static_cast<std::int64_t>(jack_get_time()) * 1000;
      const std::int64_t after = qv::MonotonicNanos();
      if (after - before < best) best = after - before, offset = jack - (before + after) / 2;
    }
    return offset;
  }
  std::vector<std::int64_t> Onsets() const {
    const std::size_t n = std::min<std::size_t>(count_.load(std::memory_order_acquire), onsetsNs_.size());
    return {onsetsNs_.begin(), onsetsNs_.begin() + static_cast<std::ptrdiff_t>(n)};
  }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<TJackListener*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->in_, frames));
    const jack_nframes_t first = jack_last_frame_time(self->client_);
    const std::int64_t firstNs = static_cast<std::int64_t>(jack_frames_to_time(self->client_, first)) * 1000;
    for (jack_nframes_t i = 0; i < frames; ++i) {
      if (std::fabs(in[i]) < 0.02f) {
        ++self->quiet_;
        continue;
      }
      if (self->quiet_ >= kJackRate / 10) {
        const std::size_t at = self->count_.load(std::memory_order_relaxed);
        if (at < self->onsetsNs_.size()) {
          self->onsetsNs_[at] = firstNs + static_cast<std::int64_t>(1e9 * i / kJackRate);
          self->count_.store(at + 1, std::memory_order_release);
        }
      }
      self->quiet_ = 0;
    }
    return 0;
  }
  jack_client_t* client_ = nullptr;
  jack_port_t* in_ = nullptr;
  std::vector<std::int64_t> onsetsNs_;
  std::atomic<std::size_t> count_{0};
  std::uint64_t quiet_ = 0;  // process thread
};

void BM_JackKeyToSound(benchmark::State& state) {
  const auto period = static_cast<int>(state.range(0));
  const bool bare = state.range(1) != 0;
  const auto notes = static_cast<int>(state.range(2));
  for (auto _ : state) {
    const qvtest::JackServer server(kJackRate, period);
    if (!server.Ready()) {
      state.SkipWithError("jackd with the dummy driver did not start");
      return;
    }
    if (qv::AudioBackendName() != "jack") {
      // Another server answered the sound library first (the whole run's PulseAudio): nothing to
      // measure here; CI runs this benchmark on its own without one as well.
      std::fprintf(stderr, "BM_JackKeyToSound: the sound library took another server than JACK "
                           "(set PULSE_SERVER=unix:/nonexistent)\n");
      state.counters["not_on_jack"] = 1;
      continue;
    }
    TJackListener listener;
    if (!listener.Ok()) {
      state.SkipWithError("the listener did not open on JACK");
      return;
    }
    qv::TEmbeddedSynth synth(qv::DefaultSoundFontPath(), qv::TEmbeddedSynth::TLoad::Now, kJackRate);
    qv::TAudioEngine engine(synth);
    qv::TMidiOutputs outputs(qv::TMidiApi::Alsa, &synth);
    auto device0 = outputs.MidiOut(0);
    qvbench::TBareKeyStream reference;
    const bool opened =
        bare ? reference.Open("", static_cast<unsigned>(period), kJackRate) : !engine.Start("");
    if (!opened) {
      state.SkipWithError("the player did not open on JACK");
      return;
    }
    std::this_thread::sleep_for(800ms);
    unsigned playbackFrames = 0;
    if (!listener.Hear(bare ? "Reference" : "Quintavel", playbackFrames)) {
      state.SkipWithError("the player's ports were not found");
      return;
    }
    std::this_thread::sleep_for(300ms);
    std::vector<std::int64_t> sent;
    for (int k = 0; k < notes; ++k) {
      // Spread over a period, so that every place a press can fall on is seen.
      std::this_thread::sleep_for(500ms +
                                  std::chrono::microseconds((k % 16) * period * 1'000'000 / kJackRate / 16));
      sent.push_back(qv::MonotonicNanos());
      // A key's send, live as the keyboards' are: heard in the next block the engine renders.
      if (bare) {
        reference.Press();
      } else {
        const qv::TLiveSend live;
        device0->SendNoteOn(10, 37, 127);  // the side stick: a sharp attack
      }
      std::this_thread::sleep_for(60ms);
      if (!bare) {
        const qv::TLiveSend live;
        device0->SendNoteOff(10, 37, 0);
      }
    }
    std::this_thread::sleep_for(500ms);
    std::vector<std::int64_t> onsets = listener.Onsets();
    const std::int64_t offsetNs = listener.ClockOffsetNs();
    for (std::int64_t& at : onsets) at -= offsetNs;
    std::vector<double> ms;
    for (std::size_t k = 0; k < sent.size(); ++k) {
      const std::int64_t next = k + 1 < sent.size() ? sent[k + 1] : INT64_MAX;
      for (const std::int64_t at : onsets)
        if (at > sent[k] && at < next) {
          ms.push_back((at - sent[k]) / 1e6 + 1e3 * playbackFrames / kJackRate);
          break;
        }
    }
    std::sort(ms.begin(), ms.end());
    state.counters["notes_heard"] = static_cast<double>(ms.size());
    state.counters["key_to_sound_median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["key_to_sound_p99_ms"] = qvbench::Percentile(ms, 99);
    state.counters["key_to_sound_max_ms"] = ms.empty() ? 0 : ms.back();
    state.counters["playback_latency_frames"] = playbackFrames;
    state.counters["jack_clock_offset_ms"] = offsetNs / 1e6;
    state.counters["goal_ms"] = 2e3 * period / kJackRate + 1;
    state.counters["underruns"] = static_cast<double>(bare ? reference.Underruns() : engine.Underruns());
    if (!bare) state.counters["latency_frames"] = engine.LatencyInForce();
    if (!bare) state.counters["stream_latency_frames"] = static_cast<double>(engine.StreamLatencyFrames());
    engine.Stop();
  }
}
BENCHMARK(BM_JackKeyToSound)
    ->Args({128, 0, qvbench::Sized(16, 3)})
    ->Args({128, 1, qvbench::Sized(16, 3)})
    ->Args({256, 0, qvbench::Sized(16, 3)})
    ->Args({256, 1, qvbench::Sized(16, 3)})
    ->ArgNames({"period", "bare", "notes"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
