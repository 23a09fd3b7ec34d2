// MIDI clock out end to end: the step timer playing a song, the hub with its clock out, and the
// program's JACK port clock_out read by jack_midi_dump on a JACK server of the test's own.
// Skipped, with the reason, where jackd cannot start.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "../sequencer/seq_fakes.h"
#include "jack_clock_dump.h"
#include "jack_server.h"
#include "midi/io/jack_midi.h"
#include "missing_resource.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/tempo.h"
#include "sync/io/midi_clock_out.h"
#include "sync/io/sync_hub.h"
#include "sync/midi_clock.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Clocks at a step's sixth, each within a frame of its place from the first; Stop at Pause; at
// the Continue the Song Position Pointer of the place it goes on from, then Continue, then the
// clocks again; Stop at Stop.
TEST(ClockOutJack, JackMidiDumpReadsTheSongsClock) {
  if (std::system("command -v jackd >/dev/null 2>&1 && command -v jack_midi_dump >/dev/null 2>&1") != 0)
    QV_SKIP_MISSING("jackd or jack_midi_dump is not installed");
  qvtest::JackServer server;
  if (!server.Ready()) QV_SKIP_MISSING("jackd with the dummy driver did not start on this machine");
  const qvtest::ServerFormat format = qvtest::Format();
  const int rate = format.rate;
  ASSERT_GT(rate, 0);

  TProject song = qvtest::QuietSong();
  TSequencerClock clock(song, TSeqOutputs{});
  qvtest::NoTransport transport;
  TSyncHub hub(transport);
  hub.Apply(TSyncSettings{ESyncLeader::Quintavel, "", true, false}, TSyncDevices{nullptr, true, {}, {}});
  ASSERT_EQ(hub.Followers(), 1u);
  auto steps = std::make_shared<qvtest::StepCount>();
  hub.AddFollower(steps);
  clock.SetSongListener(&hub);
  ASSERT_TRUE(qvtest::WaitForPort("Quintavel:clock_out"));
  qvtest::ClockDump dump("qvclockdump");
  ASSERT_TRUE(dump.Started());
  ASSERT_TRUE(qvtest::WaitForPort("qvclockdump:input"));
  ASSERT_EQ(std::system("jack_connect Quintavel:clock_out qvclockdump:input"), 0);

  const int interval = ComputeTempo(120, 0).Interval;
  clock.SetInterval(interval);
  const double spacing = StepFrames(StepNs(interval), rate) / kClocksPerStep;
  clock.Start();
  std::this_thread::sleep_for(2s);
  clock.Pause();
  ASSERT_TRUE(dump.WaitFor(kMidiStop)) << dump.Text();
  const std::int64_t goesOn = clock.Sequencer().NextSongStep();
  const std::size_t firstRun = dump.Messages().size();
  clock.Start();
  std::this_thread::sleep_for(1s);
  clock.Stop();
  ASSERT_TRUE(dump.WaitFor(kMidiStop, firstRun)) << dump.Text();
  const std::vector<qvtest::Dumped> all = dump.Messages();

  // The first play: Start, then the clocks, then Stop.
  ASSERT_GT(firstRun, 10u);
  EXPECT_EQ(all[0].bytes, std::vector<int>{kMidiStart}) << dump.Text();
  // Six clocks a step, but those of the last step due after the Stop.
  const auto checkClocks = [&](std::size_t from, std::size_t to, int play) {
    long long first = all[from].frame;
    std::vector<double> offs, periods;
    for (std::size_t i = from; i < to; ++i) {
      ASSERT_EQ(all[i].bytes, std::vector<int>{kMidiClock}) << i << "\n" << dump.Text();
      const double place = static_cast<double>(first) + static_cast<double>(offs.size()) * spacing;
      offs.push_back(static_cast<double>(all[i].frame) - place);
      periods.push_back(std::round(offs.back() / format.period));
    }
    // Whole periods off are cycles jack_midi_dump missed (it counts its own); they are few. A
    // message of the missed cycle itself comes in a later one, anywhere in it: only a clock where
    // the count of missed cycles changes may lie off its place.
    double missed = 0;
    int atAMiss = 0;
    const std::size_t n = offs.size();
    for (std::size_t k = 0; k < n; ++k) {
      missed = std::max(missed, std::abs(periods[k]));
      if (std::abs(offs[k] - periods[k] * format.period) <= 1.0) continue;
      const bool miss = k > 0 && k + 1 < n && periods[k - 1] != periods[k + 1];
      EXPECT_TRUE(miss) << "clock " << k << " off its place by " << offs[k] << "\n" << dump.Text();
      atAMiss += miss;
    }
    EXPECT_LE(missed, 3) << "cycles jack_midi_dump missed";
    EXPECT_LE(atAMiss, 3) << "clocks of cycles jack_midi_dump missed";
    std::lock_guard l(steps->m);
    const auto played = static_cast<std::size_t>(steps->plays.at(static_cast<std::size_t>(play)));
    EXPECT_GT(n, (played - 1) * kClocksPerStep) << played << " steps";
    EXPECT_LE(n, played * kClocksPerStep) << played << " steps";
  };
  EXPECT_EQ(all[1].frame, all[0].frame) << "Start with the first clock";
  checkClocks(1, firstRun - 1, 0);
  EXPECT_EQ(all[firstRun - 1].bytes, std::vector<int>{kMidiStop});

  // The Continue: the place, then Continue with the first clock, then Stop.
  ASSERT_GT(all.size(), firstRun + 10);
  const auto spp = SongPositionBytes(goesOn);
  EXPECT_EQ(all[firstRun].bytes, (std::vector<int>{spp[0], spp[1], spp[2]})) << dump.Text();
  EXPECT_EQ(all[firstRun + 1].bytes, std::vector<int>{kMidiContinue});
  EXPECT_EQ(all[firstRun + 2].frame, all[firstRun + 1].frame);
  checkClocks(firstRun + 2, all.size() - 1, 1);
  EXPECT_EQ(all.back().bytes, std::vector<int>{kMidiStop});
}

}  // namespace
