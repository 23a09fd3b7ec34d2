// The step engine's cost per tick, and the lateness of the timer's ticks against the ideal
// schedule of absolute deadlines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "bench_clock.h"
#include "bench_quick.h"
#include "sequencer/io/multimedia_timer.h"
#include "sequencer/sequencer.h"

namespace {

using namespace qv;

// Measures two separate things: the work of one sequencer tick on a dense song, and how far a real
// timer's ticks fall behind their deadlines. For the first, one object stands in for the MIDI,
// beat and strum outputs and merely counts note and beat messages, so no device time enters the
// figure. The second runs without the sequencer and compares recorded tick times with a schedule
// fixed at the start.
class CountingOut : public IMWMIDIOut, public IBeatSampler, public IStrumTimers {
 public:
  long messages = 0;
  void SendNoteOn(TMIDIChannel, int, int) override { ++messages; }
  void SendNoteOff(TMIDIChannel, int, int) override { ++messages; }
  void SwitchAllNotesOff(TMIDIChannel) override { ++messages; }
  void SendProgramChange(TMIDIChannel, int) override {}
  void SendChannelVolumeChange(TMIDIChannel, int) override {}
  void SendPanChange(TMIDIChannel, int) override {}
  void SendModulationWheelChangeHR(TMIDIChannel, int) override {}
  void SendPitchWheelChange(TMIDIChannel, int) override {}
  void ResetAllControllers(TMIDIChannel) override {}
  void Start(int) override { ++messages; }
  void Stop(int) override {}
  void StartStrum(int, int) override {}
  void StopStrum(int) override {}
};

// Chords on all four note tracks on every step, beats on all eight beat tracks.
TProject FullChordSong() {
  TProject song;
  for (int t = 1; t <= kNoteTracks; ++t) {
    song.Note(t).Chords = true;
    song.Note(t).Seven = true;
    song.Note(t).VolumePos = -100;
  }
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) {
      for (int t = 1; t <= kNoteTracks; ++t) {
        TCell& c = song.Grid.at(b, t, s);
        c.Color = clNote;
        // Neighbouring steps differ by one and neighbouring tracks by five: track 1, step 1 gives
        // 54, track 4, step 1 gives 69.
        c.Caption = std::to_string(48 + t * 5 + s);
      }
      for (int t = 5; t <= kTracks; ++t) song.Grid.at(b, t, s).Color = clBeat;
    }
  for (int t = 5; t <= 8; ++t) song.Beat(t).WavFile = "sample.wav";
  for (int k = 0; k < 8; ++k) song.Arrangement.Slots[k].Caption = std::to_string(k + 1);
  return song;
}

void BM_PlayTick(benchmark::State& st) {
  TProject song = FullChordSong();
  CountingOut out;
  TSequencer seq(song, TSeqOutputs{&out, &out, nullptr, &out});
  for (auto _ : st) {
    seq.Tick();
    // StartStrum does nothing here, so no timer would drive the strums; they are ticked by hand.
    for (int t = 1; t <= kNoteTracks; ++t) seq.StrumTick(t);
  }
  st.counters["messages/tick"] =
      benchmark::Counter(static_cast<double>(out.messages), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PlayTick);


// Lateness of each tick against start + k x interval; one run of `ticks` ticks.
void BM_TimerLateness(benchmark::State& st) {
  const int interval = static_cast<int>(st.range(0));
  const int ticks = static_cast<int>(st.range(1));
  std::vector<double> late;
  for (auto _ : st) {
    std::vector<std::int64_t> at;
    at.reserve(ticks);
    std::atomic<int> n{0};
    // Declared after at and n, which its callback uses, so it is destroyed before them.
    TMultimediaTimer timer;
    timer.SetResolution(1);
    timer.SetInterval(static_cast<std::uint16_t>(interval));
    timer.SetOnTimer([&](TMultimediaTimer& self) {
      // The time is stored before n is raised, so once the waiting loop sees n reach ticks, the
      // entries it needs are there.
      if (n < ticks) at.push_back(qvbench::MonotonicNs());
      if (++n == ticks) self.SetEnabled(false);
    });
    const std::int64_t start = qvbench::MonotonicNs();
    timer.SetEnabled(true);
    while (n < ticks) std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    timer.SetEnabled(false);
    // Deadlines count from start, not from the previous tick, so delays don't hide drift: at 62
    // ms, k = 1 is due at 124 ms, and a tick at 124.5 ms is 0.5 late.
    for (int k = 0; k < ticks; ++k)
      late.push_back((at[k] - (start + std::int64_t{k + 1} * interval * 1000000)) / 1e6);
    // Needs the values in tick order, so it comes before the sort.
    st.counters["drift_ms"] = late.back() - late.front();
  }
  std::sort(late.begin(), late.end());
  st.counters["median_ms"] = late[late.size() / 2];
  // With 200 ticks this is index 198; with 10 it is index 9, the same as the maximum.
  st.counters["p99_ms"] = late[late.size() * 99 / 100];
  st.counters["max_ms"] = late.back();
}
BENCHMARK(BM_TimerLateness)->Args({62, qvbench::Sized(200, 10)})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
