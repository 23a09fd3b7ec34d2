// MIDI clock out as a follower hears it: the step timer plays a song at 90, 120 and 137.5 BPM,
// the hub's clock out sends to the JACK port clock_out (read by jack_midi_dump -a on a jackd of
// the benchmark's own, dummy driver) and to an external device's stand-in that stamps each
// message as the clock's thread hands it over.
//
// jack_dev_max / jack_dev_mean: frames between each clock and its place from the play's first
// clock (start + k x step / 6 at the server's rate). device_late_p99 / device_late_max: how late
// (us) the clock's thread sends to a device without timestamps, against the same places on the
// steady clock. QUINTAVEL_BENCH_SECONDS sets the play's length (60 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "../tests/sequencer/seq_fakes.h"
#include "../tests/support/jack_clock_dump.h"
#include "../tests/support/jack_server.h"
#include "bench_quick.h"
#include "platform/steady_clock_ns.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/tempo.h"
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

}  // namespace
