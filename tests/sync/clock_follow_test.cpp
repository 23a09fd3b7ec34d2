// Following a leader's MIDI clock: the song's wishes from its messages, and the song itself
// played by them through the step timer.
#include "sync/clock_follow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

#include "../sequencer/seq_fakes.h"
#include "sync_fakes.h"
#include "platform/steady_clock_ns.h"
#include "sequencer/io/sequencer_clock.h"
#include "sync/io/midi_clock_in.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

std::int64_t ClockSpacingNs(double bpm) { return std::llround(60e9 / (bpm * kClocksPerBeat)); }

// Start, six clocks a step, the tempo once it is known, Stop; a position taken while stopped
// and Continue from it; a clock lost for more than a second told once, and the song going on
// when it comes back.
TEST(ClockFollow, WishesFromTheLeadersMessages) {
  for (double bpm : {90.0, 120.0, 137.5}) {
    SCOPED_TRACE(bpm);
    const std::int64_t gap = ClockSpacingNs(bpm);
    TClockFollow f;
    std::int64_t t = 1'000'000'000;
    EXPECT_EQ(f.Message(kMidiClock, 0, 0, t).What, EFollow::None) << "one clock: no tempo yet";
    t += gap;
    TFollow w = f.Message(kMidiClock, 0, 0, t);
    EXPECT_EQ(w.What, EFollow::Tempo);
    EXPECT_NEAR(w.Bpm, bpm, 0.01);
    EXPECT_EQ(f.Message(kMidiStart, 0, 0, t).What, EFollow::None) << "the first clock starts";
    std::vector<std::int64_t> steps;
    for (int k = 0; k < 48; ++k) {
      t += gap;
      w = f.Message(kMidiClock, 0, 0, t);
      if (k == 0) {
        EXPECT_EQ(w.What, EFollow::Start);
        EXPECT_EQ(w.SongStep, 0);
        EXPECT_EQ(w.AtNs, t) << "with its first step";
        steps.push_back(w.AtNs);
      } else if (w.What == EFollow::Step) {
        EXPECT_EQ(k % kClocksPerStep, 0) << k;
        EXPECT_EQ(w.SongStep, static_cast<std::int64_t>(steps.size()));
        EXPECT_EQ(w.AtNs, t);
        steps.push_back(w.AtNs);
      } else {
        EXPECT_NE(w.What, EFollow::Tempo) << "a steady tempo is told once";
      }
    }
    EXPECT_EQ(steps.size(), 8u);
    EXPECT_EQ(f.Message(kMidiStop, 0, 0, t).What, EFollow::Stop);
    // A position to box 3, step 5, then Continue: the next clock plays that step.
    const auto spp = SongPositionBytes(SongStepOf(3, 5));
    w = f.Message(kMidiSongPosition, spp[1], spp[2], t);
    EXPECT_EQ(w.What, EFollow::Locate);
    EXPECT_EQ(w.SongStep, 53);
    EXPECT_EQ(f.Message(kMidiContinue, 0, 0, t).What, EFollow::None);
    t += gap;
    w = f.Message(kMidiClock, 0, 0, t);
    EXPECT_EQ(w.What, EFollow::Start);
    EXPECT_EQ(w.SongStep, 53);
    EXPECT_EQ(w.AtNs, t);
    // The clock stops: told once after a second, and the song goes on where it held.
    EXPECT_EQ(f.Check(t + 999'000'000).What, EFollow::None);
    EXPECT_EQ(f.Check(t + 1'000'000'001).What, EFollow::Lost);
    EXPECT_EQ(f.Check(t + 2'000'000'000).What, EFollow::None);
    w = f.Message(kMidiClock, 0, 0, t + 3'000'000'000);
    EXPECT_EQ(w.What, EFollow::Start);
    EXPECT_EQ(w.SongStep, 54);
    EXPECT_EQ(w.AtNs, t + 3'000'000'000);
    // A stopped leader's silence is no lost clock.
    f.Message(kMidiStop, 0, 0, t + 3'000'000'000);
    EXPECT_EQ(f.Check(t + 9'000'000'000).What, EFollow::None);
  }
}

// A follower that records the wishes the clock in posts, run at once as the GUI thread would.
struct Wishes : ISongFollower {
  std::mutex m;
  std::vector<std::string> log;
  void Add(std::string s) {
    std::lock_guard l(m);
    log.push_back(std::move(s));
  }
  std::function<void(std::int64_t)> onStart;
  void LeaderStart(std::int64_t s, std::int64_t at) override {
    Add("start " + std::to_string(s));
    if (onStart) onStart(at);
  }
  void LeaderStop(bool keep) override { Add(keep ? "hold" : "stop"); }
  void LeaderLocate(std::int64_t s) override { Add("locate " + std::to_string(s)); }
  void LeaderTempo(double) override {}
  void LeaderStep(std::int64_t) override {}
  void LeaderNews(const std::string& text) override { Add(text); }
};


// The song played by a leader's clock at each tempo: each step on the step timer at the time
// its clock came, every sixth clock; and a clock that stops holds the song with its news.
TEST(MidiClockIn, TheSongsStepsFallOnEverySixthClock) {
  for (double bpm : {90.0, 120.0, 137.5}) {
    SCOPED_TRACE(bpm);
    TProject song = qvtest::QuietSong();
    TSequencerClock clock(song, TSeqOutputs{});
    qvtest::Steps steps;
    clock.SetSongListener(&steps);
    clock.SetLeaderSteps(true);
    Wishes wishes;
    TMidiClockIn in("", wishes, [](std::function<void()> job) { job(); }, [&](std::int64_t at) { clock.LeaderStep(at); });
    wishes.onStart = [&](std::int64_t at) {  // as the hub does at a leader's start
      clock.Sequencer().Locate(0);
      clock.Start();
      clock.LeaderStep(at);
    };
    // After onStart is set: the clock in's own thread takes the Start from its ring.
    in.Heard(kMidiStart, 0, 0, SteadyNowNs());
    const std::int64_t gap = ClockSpacingNs(bpm);
    const std::int64_t first = SteadyNowNs() + 5'000'000;
    std::vector<std::int64_t> sent;
    for (int k = 0; k < 36; ++k) {
      const std::int64_t at = first + k * gap;
      SleepUntilNs(at);
      in.Heard(kMidiClock, 0, 0, at);
      sent.push_back(at);
    }
    for (int i = 0; i < 3000; ++i) {  // the last step's handler may still be telling it
      {
        std::lock_guard l(steps.m);
        if (steps.heard.size() >= 6) break;
      }
      std::this_thread::sleep_for(1ms);
    }
    {
      std::lock_guard l(steps.m);
      ASSERT_EQ(steps.heard.size(), 6u);
      for (std::size_t i = 0; i < steps.heard.size(); ++i) {
        EXPECT_EQ(steps.heard[i].first, static_cast<std::int64_t>(i));
        EXPECT_EQ(steps.heard[i].second, sent[i * kClocksPerStep]) << i;
      }
    }
    // Silence: within a few of the watch's looks past the second, the song holds with its news.
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard l(wishes.m);
        if (!wishes.log.empty() && wishes.log.back() == "hold") break;
      }
      std::this_thread::sleep_for(10ms);
    }
    std::lock_guard l(wishes.m);
    ASSERT_GE(wishes.log.size(), 3u);
    EXPECT_EQ(wishes.log[0], "start 0");
    EXPECT_EQ(wishes.log[wishes.log.size() - 2], kClockStoppedNews);
    EXPECT_EQ(wishes.log.back(), "hold");
    clock.SetLeaderSteps(false);
  }
}

}  // namespace
