// The JACK timebase master under a MIDI clock leader, on a jackd of the test's own: the leader's
// steps take the master's client into the cycle, and every stop, whoever makes it, takes it out
// again (it stayed in the cycle, its timebase rolling on, when the stop was not told).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "../sequencer/seq_fakes.h"
#include "clock_follower.h"
#include "jack_server.h"
#include "missing_resource.h"
#include "quiet_follower.h"
#include "sync/io/jack_transport.h"
#include "within.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

TEST(JackLeaderStop, EveryStopUnderAMidiClockTakesTheMasterOutOfTheCycle) {
  if (std::system("command -v jackd >/dev/null 2>&1") != 0) QV_SKIP_MISSING("jackd is not installed");
  qvtest::JackServer server;
  if (!server.Ready()) QV_SKIP_MISSING("jackd with the dummy driver did not start on this machine");
  TProject song = qvtest::QuietSong();
  TSequencerClock clock(song, TSeqOutputs{});
  qvtest::ClockTransport transport(clock);
  TSyncHub hub(transport);
  hub.Apply({ESyncLeader::MidiClock, "", false, false}, TSyncDevices{});
  qvtest::QuietFollower told;  // a master that does not follow tells the song nothing
  auto master = std::make_shared<TJackTransportSync>(told, false, true, [](std::function<void()> job) { job(); });
  master->SongTempo(120);
  hub.AddFollower(master);
  clock.SetSongListener(&hub);
  TMidiClockIn in("", hub, [](std::function<void()> job) { job(); }, [&](std::int64_t at) { clock.LeaderStep(at); });
  ASSERT_TRUE(qvtest::Within(20s, [&] { return master->Connected() && !master->Activated(); }));

  const struct {
    const char* what;
    std::function<void()> stop;
  } roads[] = {
      {"the leader's Stop", [&] { in.Heard(kMidiStop, 0, 0, SteadyNowNs()); }},
      {"the user's Stop", [&] { transport.Stop(); }},
      {"the user's Pause", [&] { transport.Pause(); }},
      {"a clock gone silent, the song held", [] {}},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    qvtest::PlayClocks(in, 3, 120);
    ASSERT_TRUE(qvtest::Within(20s, [&] { return master->Activated(); })) << "the steps take it into the cycle";
    road.stop();
    EXPECT_TRUE(qvtest::Within(20s, [&] { return !master->Activated(); })) << "out of the cycle after the stop";
    transport.Stop();
  }
  clock.SetSongListener(nullptr);
}

}  // namespace
