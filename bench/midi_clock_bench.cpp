// MIDI clock out as a follower hears it, and MIDI clock in as the song follows a leader.
//
// BM_MidiClockOut: the step timer plays a song at 90, 120 and 137.5 BPM,
// the hub's clock out sends to the JACK port clock_out (read by jack_midi_dump -a on a jackd of
// the benchmark's own, dummy driver) and to an external device's stand-in that stamps each
// message as the clock's thread hands it over.
//
// jack_dev_max / jack_dev_mean: frames between each clock and its place from the play's first
// clock (start + k x step / 6 at the server's rate). device_late_p99 / device_late_max: how late
// (us) the clock's thread sends to a device without timestamps, against the same places on the
// steady clock.
//
// BM_MidiClockIn: a leader of the benchmark's own (libjack, on the same jackd) sends Start and a
// clock at its exact frame for the play's length at 90, 120 and 137.5 BPM into the clock in's JACK
// input; the song (a note on every step) plays on the step timer, and each step's note is stamped
// as it is sent. late_median / late_p99 / late_max: how late (us) each step's note went out after
// its sixth clock's time (the time the sender placed it at); steps: how many played.
//
// QUINTAVEL_BENCH_SECONDS sets the play's length (60 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "../tests/sequencer/seq_fakes.h"
#include "../tests/support/clock_follower.h"
#include "../tests/support/jack_clock_dump.h"
#include "../tests/support/jack_clock_sender.h"
#include "../tests/support/jack_server.h"
#include "bench_quick.h"
#include "platform/steady_clock_ns.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/tempo.h"
#include "sync/io/midi_clock_in.h"
#include "sync/io/sync_hub.h"
#include "sync/midi_clock.h"

namespace {

// An external output's stand-in: the time each clock reached it.
class TStampingDevice final : public qvtest::TRecorder {
 public:
  std::mutex m;
  std::vector<std::int64_t> clocks;
  void SendMessage(const std::uint8_t* bytes, std::size_t) override {
    std::lock_guard l(m);
    if (bytes[0] == qv::kMidiStart) clocks.clear();
    if (bytes[0] == qv::kMidiClock) clocks.push_back(qv::SteadyNowNs());
  }
  std::string GetName() const override { return "stamping device"; }
};

int PlaySeconds() {
  const char* s = std::getenv("QUINTAVEL_BENCH_SECONDS");
  return qvbench::Sized(s && std::atoi(s) > 0 ? std::atoi(s) : 60, 2);
}

void BM_MidiClockOut(benchmark::State& state) {
  const int tenths = static_cast<int>(state.range(0));
  qvtest::JackServer server;
  if (!server.Ready()) {
    state.SkipWithError("jackd with the dummy driver did not start");
    return;
  }
  const int rate = qvtest::Format().rate;
  for (auto _ : state) {
    qv::TProject song = qvtest::QuietSong();
    qv::TSequencerClock clock(song, qv::TSeqOutputs{});
    qvtest::NoTransport transport;
    qv::TSyncHub hub(transport);
    auto device = std::make_shared<TStampingDevice>();
    hub.Apply(qv::TSyncSettings{qv::ESyncLeader::Quintavel, "", true, false}, qv::TSyncDevices{device, true, {}, {}});
    clock.SetSongListener(&hub);
    if (!qvtest::WaitForPort("Quintavel:clock_out")) {
      state.SkipWithError("clock_out did not come");
      return;
    }
    qvtest::ClockDump dump("qvclockbench");
    qvtest::WaitForPort("qvclockbench:input");
    std::system("jack_connect Quintavel:clock_out qvclockbench:input");
    const int interval = qv::ComputeTempo(tenths / 10, tenths % 10).Interval;
    clock.SetInterval(interval);
    clock.Start();
    std::this_thread::sleep_for(std::chrono::seconds(PlaySeconds()));
    clock.Stop();
    dump.WaitFor(qv::kMidiStop);

    const double spacing = qv::StepFrames(qv::StepNs(interval), rate) / qv::kClocksPerStep;
    double devMax = 0, devSum = 0;
    long long first = -1, n = 0;
    for (const qvtest::Dumped& d : dump.Messages()) {
      if (d.bytes.empty() || d.bytes[0] != qv::kMidiClock) continue;
      if (first < 0) first = d.frame;
      const double dev = std::abs(static_cast<double>(d.frame - first) - static_cast<double>(n) * spacing);
      devMax = std::max(devMax, dev);
      devSum += dev;
      ++n;
    }
    std::vector<double> late;
    {
      std::lock_guard l(device->m);
      for (std::size_t k = 0; k < device->clocks.size(); ++k)
        late.push_back(static_cast<double>(device->clocks[k] - qv::ClockNs(device->clocks[0], qv::StepNs(interval), static_cast<std::int64_t>(k))) / 1e3);
    }
    std::sort(late.begin(), late.end());
    state.counters["clocks"] = static_cast<double>(n);
    state.counters["jack_dev_max"] = devMax;
    state.counters["jack_dev_mean"] = n ? devSum / static_cast<double>(n) : 0;
    state.counters["device_late_p99"] = late.empty() ? 0 : late[late.size() * 99 / 100];
    state.counters["device_late_max"] = late.empty() ? 0 : late.back();
  }
}
BENCHMARK(BM_MidiClockOut)->Arg(900)->Arg(1200)->Arg(1375)->Iterations(1)->Unit(benchmark::kMillisecond);

// The song's output: the time each note went out.
class TStampingNotes final : public qvtest::TRecorder {
 public:
  std::mutex m;
  std::vector<std::int64_t> notes;
  void SendNoteOn(qv::TMIDIChannel, int, int v) override {
    if (v <= 0) return;
    const std::int64_t now = qv::SteadyNowNs();
    std::lock_guard l(m);
    notes.push_back(now);
  }
};

double Percentile(const std::vector<double>& sorted, int p) {
  return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * static_cast<std::size_t>(p) / 100)];
}

void BM_MidiClockIn(benchmark::State& state) {
  const double bpm = static_cast<double>(state.range(0)) / 10;
  qvtest::JackServer server;
  if (!server.Ready()) {
    state.SkipWithError("jackd with the dummy driver did not start");
    return;
  }
  qvtest::ClockSender sender("QvClockBench");
  if (!sender.Ready()) {
    state.SkipWithError("the sender's client did not open");
    return;
  }
  for (auto _ : state) {
    qv::TProject song = qvtest::QuietSong();
    for (int b = 1; b <= qv::kBoxes; ++b)
      for (int s = 1; s <= qv::kSteps; ++s) qvtest::SetNote(song, b, 1, s, 60);
    TStampingNotes out;
    qv::TSeqOutputs outputs;
    outputs.Midi = &out;
    qv::TSequencerClock clock(song, outputs);
    clock.SetLeaderSteps(true);
    qvtest::ClockFollower follower(clock);
    qv::TMidiClockIn in("QvClockBench:out", follower, [](std::function<void()> job) { job(); },
                        [&](std::int64_t at) { clock.LeaderStep(at); });
    for (int i = 0; i < 200 && std::system("jack_lsp -c QvClockBench:out | grep -q '^ *Quintavel:'") != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int clocks = static_cast<int>(std::llround(PlaySeconds() * bpm * qv::kClocksPerBeat / 60));
    sender.Play({qv::kMidiStart}, clocks, bpm);
    while (!sender.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last step plays
    clock.Stop();
    const std::vector<std::int64_t> sent = sender.Times();
    std::vector<double> late;
    {
      std::lock_guard l(out.m);
      // A start from the top plays its first note on its first clock's step, then one a step.
      for (std::size_t k = 0; k < out.notes.size() && k * qv::kClocksPerStep < sent.size(); ++k)
        late.push_back(static_cast<double>(out.notes[k] - sent[k * qv::kClocksPerStep]) / 1e3);
    }
    std::sort(late.begin(), late.end());
    state.counters["steps"] = static_cast<double>(late.size());
    state.counters["late_median"] = Percentile(late, 50);
    state.counters["late_p99"] = Percentile(late, 99);
    state.counters["late_max"] = late.empty() ? 0 : late.back();
    state.counters["dropped"] = static_cast<double>(in.Dropped());
  }
}
BENCHMARK(BM_MidiClockIn)->Arg(900)->Arg(1200)->Arg(1375)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
