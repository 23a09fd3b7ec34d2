// MIDI clock in end to end: a JACK MIDI sender of the test's own (libjack) plays a leader's clock
// at 90, 120 and 137.5 BPM into the program's MIDI input, and the song, on the step timer, follows
// it: its steps are due at every sixth clock (each within 2 ms of the frame the sender placed it
// at), a note is sent on each, and Start, Stop, a Song Position Pointer and Continue move it.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "../sequencer/seq_fakes.h"
#include "sync_fakes.h"
#include "jack_clock_dump.h"
#include "jack_clock_sender.h"
#include "clock_follower.h"
#include "jack_server.h"
#include "missing_resource.h"
#include "platform/steady_clock_ns.h"
#include "sequencer/io/sequencer_clock.h"
#include "sync/io/midi_clock_in.h"
#include "sync/midi_clock.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

template <class F>
bool WaitUntil(F&& f) {
  for (int i = 0; i < 3000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(ClockInJack, TheSongFollowsALeadersClock) {
  if (std::system("command -v jackd >/dev/null 2>&1") != 0) QV_SKIP_MISSING("jackd is not installed");
  qvtest::JackServer server;
  if (!server.Ready()) QV_SKIP_MISSING("jackd with the dummy driver did not start on this machine");
  qvtest::ClockSender sender("QvClockSender");
  ASSERT_TRUE(sender.Ready());

  TProject song = qvtest::QuietSong();
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) qvtest::SetNote(song, b, 1, s, 60);
  qvtest::TRecorder out;
  TSeqOutputs outputs;
  outputs.Midi = &out;
  TSequencerClock clock(song, outputs);
  qvtest::Steps steps;
  clock.SetSongListener(&steps);
  clock.SetLeaderSteps(true);
  qvtest::ClockFollower follower(clock);
  // The window's thread stands in: the wishes are done as they come.
  TMidiClockIn in("QvClockSender:out", follower, [](std::function<void()> job) { job(); },
                  [&](std::int64_t at) { clock.LeaderStep(at); });
  // The program's input connected to the sender (its port's name counts the ports it made).
  ASSERT_TRUE(WaitUntil([] { return std::system("jack_lsp -c QvClockSender:out | grep -q '^ *Quintavel:'") == 0; }));

  const struct {
    double bpm;
    std::vector<std::uint8_t> first;
    std::int64_t fromStep;
  } plays[] = {
      {90.0, {kMidiStart}, 0},
      {120.0, {kMidiStart}, 0},
      {137.5, {kMidiSongPosition, 0x35, 0x00, kMidiContinue}, 53},  // box 3, step 5
  };
  for (const auto& p : plays) {
    SCOPED_TRACE(p.bpm);
    constexpr int kClocks = 48;  // eight steps
    sender.Play(p.first, kClocks, p.bpm);
    ASSERT_TRUE(WaitUntil([&] { return sender.Done(); }));
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard l(follower.m);
      return !follower.log.empty() && follower.log.back() == "stop";
    }));
    const auto clocks = sender.Times();
    ASSERT_EQ(clocks.size(), static_cast<std::size_t>(kClocks));
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard l(steps.m);
      return steps.heard.size() >= kClocks / kClocksPerStep;
    })) << [&] {
      std::lock_guard l(follower.m), k(steps.m);
      std::string t = std::to_string(steps.heard.size()) + " steps;";
      for (auto& x : follower.log) t += " " + x;
      return t;
    }();
    const auto heard = steps.Take();
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(kClocks / kClocksPerStep));
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_EQ(heard[i].first, p.fromStep + static_cast<std::int64_t>(i));
      EXPECT_LE(std::llabs(heard[i].second - clocks[i * kClocksPerStep]), 2'000'000) << "step " << i;
    }
    std::lock_guard l(follower.m);
    const std::vector<std::string> expected =
        p.fromStep ? std::vector<std::string>{"locate 53", "start 53", "stop"} : std::vector<std::string>{"start 0", "stop"};
    ASSERT_GE(follower.log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(follower.log.end() - static_cast<long>(expected.size()), follower.log.end()), expected);
    follower.log.clear();
  }
  clock.SetLeaderSteps(false);
  int noteOns = 0;
  for (const auto& line : out.Take()) noteOns += line.rfind("on ", 0) == 0;
  EXPECT_EQ(noteOns, 3 * 8) << "a note on each step";
}

}  // namespace
