// The JACK transport's follower and timebase master on a jackd of the benchmark's own (dummy
// driver, 48 kHz, 256 frames a cycle): what each costs at rest, and how close the bar, beat and
// tick it gives stay to the song's own clock over a minute of play.
#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/transport.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "../tests/support/jack_server.h"
#include "../tests/support/quiet_follower.h"
#include "bench_quick.h"
#include "platform/steady_clock_ns.h"
#include "sync/io/jack_transport.h"
#include "sync/transport_place.h"

namespace {

using namespace std::chrono_literals;

using TQuietSong = qvtest::QuietFollower;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool WaitFor(const std::function<bool()>& pred) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!pred() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  return pred();
}

// mode 0: no sync (the process alone); 1: following; 2: timebase master; 3: both. The song rests,
// the transport stands: after a play of a second and a stop, as a user's rest comes (the master's
// client was in the cycle while it played).
void BM_JackTransportRestCpu(benchmark::State& state) {
  const int seconds = qvbench::Sized(20, 1);
  const int mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    qvtest::JackServer jackd(48000, 256);
    if (!jackd.Ready()) {
      state.SkipWithError("jackd with the dummy driver did not start");
      return;
    }
    TQuietSong song;
    std::optional<qv::TJackTransportSync> sync;
    if (mode > 0) {
      sync.emplace(song, mode != 2, mode >= 2, [](std::function<void()> task) { task(); });
      if (!WaitFor([&] { return sync->Connected(); })) {
        state.SkipWithError("the transport's client did not connect");
        return;
      }
      sync->SongTempo(120);
      sync->SongStarted(0, qv::SteadyNowNs() + 20'000'000, true);
      std::this_thread::sleep_for(1s);
      sync->SongStopped(false);
      if (!WaitFor([&] { return !sync->Activated(); })) {
        state.SkipWithError("the master's client stayed in the cycle after the stop");
        return;
      }
    }
    std::this_thread::sleep_for(1s);  // settled
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["core_percent"] = (ProcessCpuSeconds() - cpu0) / wall * 100.0;
    sync.reset();
  }
}
BENCHMARK(BM_JackTransportRestCpu)
    ->ArgName("mode")
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The program as timebase master while its song plays (steps told on the song's clock): how far
// the beats JACK shows each cycle lie from the song's place at that cycle's time, in
// milliseconds. JACK's cycle time is when the cycle woke, which a loaded machine makes late.
void BM_JackTimebaseOffset(benchmark::State& state) {
  const int seconds = qvbench::Sized(60, 2);
  const double bpm = static_cast<double>(state.range(0)) / 10.0;
  for (auto _ : state) {
    qvtest::JackServer jackd(48000, 256);
    jack_client_t* probe =
        jackd.Ready() ? jack_client_open("QvBenchProbe", JackNoStartServer, nullptr) : nullptr;
    if (!probe) {
      state.SkipWithError("jackd with the dummy driver did not start");
      return;
    }
    TQuietSong song;
    std::vector<double> offMs;
    {
      qv::TJackTransportSync sync(song, false, true, [](std::function<void()> task) { task(); });
      sync.SongTempo(bpm);
      if (!WaitFor([&] { return sync.Master(); })) {
        state.SkipWithError("not the timebase master");
        jack_client_close(probe);
        return;
      }
      const double stepNs = 60e9 / (bpm * 4);
      const std::int64_t at = qv::SteadyNowNs() + 50'000'000;
      sync.SongStarted(0, at, true);
      std::atomic<bool> playing{true};
      std::thread steps([&] {
        for (std::int64_t s = 1; playing.load(); ++s) {
          const auto due = at + static_cast<std::int64_t>(static_cast<double>(s) * stepNs);
          while (playing.load() && qv::SteadyNowNs() < due) std::this_thread::sleep_for(1ms);
          sync.SongStep(s, due);
        }
      });
      jack_time_t seen = 0;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      while (std::chrono::steady_clock::now() < until) {
        jack_position_t pos;
        const double steadyLessJack =
            static_cast<double>(qv::SteadyNowNs()) / 1000.0 - static_cast<double>(jack_get_time());
        if (jack_transport_query(probe, &pos) == JackTransportRolling && (pos.valid & JackPositionBBT) &&
            pos.usecs != seen) {
          seen = pos.usecs;
          const double steps =
              ((static_cast<double>(pos.usecs) + steadyLessJack) * 1000.0 - static_cast<double>(at)) / stepNs;
          const double beats = (pos.bar - 1) * 4 + pos.beat - 1 + pos.tick / pos.ticks_per_beat;
          if (steps > 0) offMs.push_back(std::abs(beats - steps / 4) * 60e3 / bpm);
        }
        std::this_thread::sleep_for(2ms);
      }
      playing.store(false);
      steps.join();
      sync.SongStopped(false);
    }
    jack_client_close(probe);
    if (offMs.empty()) {
      state.SkipWithError("no cycle showed the bar and beat");
      return;
    }
    std::sort(offMs.begin(), offMs.end());
    state.counters["cycles"] = static_cast<double>(offMs.size());
    state.counters["median_ms"] = offMs[offMs.size() / 2];
    state.counters["p99_ms"] = offMs[offMs.size() * 99 / 100];
    state.counters["max_ms"] = offMs.back();
  }
}
BENCHMARK(BM_JackTimebaseOffset)
    ->ArgName("bpm_x10")
    ->Arg(900)
    ->Arg(1200)
    ->Arg(1375)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
