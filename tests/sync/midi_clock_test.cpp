#include "sync/midi_clock.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sequencer/tempo.h"
#include "sync/clock_plan.h"

using namespace qv;

namespace {

// The tempos of the up-down range's ends and between, as the step timer plays them: its period
// is whole milliseconds, so the clock's tempo is 15000 / Interval, not the shown one.
struct TempoCase {
  int whole, tenths;
  int interval;         // ms, as ComputeTempo rounds it
  double framesPerClock;  // at 48 kHz
};
const TempoCase kTempos[] = {
    {90, 0, 167, 1336.0},  {120, 0, 125, 1000.0}, {137, 5, 109, 872.0},
    {15, 0, 1000, 8000.0}, {240, 9, 62, 496.0},
};

TEST(MidiClock, StepsAndClocksAtEachTempo) {
  for (const TempoCase& c : kTempos) {
    SCOPED_TRACE(c.whole * 10 + c.tenths);
    const TTempo t = ComputeTempo(c.whole, c.tenths);
    ASSERT_EQ(t.Interval, c.interval);
    const std::int64_t step = StepNs(t.Interval);
    EXPECT_DOUBLE_EQ(StepBpm(step), 15000.0 / c.interval);
    EXPECT_DOUBLE_EQ(StepFrames(step, 48000) / kClocksPerStep, c.framesPerClock);
    // Six clocks a step, the sixth a step after the first; 24 a beat.
    EXPECT_EQ(ClockNs(0, step, kClocksPerStep), step);
    EXPECT_EQ(ClockNs(5, step, kClocksPerBeat), 5 + 4 * step);
    EXPECT_EQ(ClockFrames(step, 48000, kClocksPerBeat), std::llround(4 * StepFrames(step, 48000)));
    // Each clock at its own place, the spacing never off by more than the rounding's nanosecond.
    for (std::int64_t k = 1; k < 100; ++k) {
      const std::int64_t gap = ClockNs(0, step, k) - ClockNs(0, step, k - 1);
      EXPECT_LE(std::llabs(gap * kClocksPerStep - step), kClocksPerStep) << k;
    }
  }
}

// Placed from their index, an hour of clocks ends exactly an hour of steps later, in nanoseconds
// and in frames at the rates a server runs, where adding a rounded spacing would drift.
TEST(MidiClock, AnHourOfClocksDoesNotDrift) {
  const int rates[] = {44100, 48000, 96000};
  for (const TempoCase& c : kTempos) {
    const std::int64_t step = StepNs(c.interval);
    const std::int64_t steps = 3'600'000'000'000 / step;
    const std::int64_t k = steps * kClocksPerStep;
    EXPECT_EQ(ClockNs(1'000, step, k), 1'000 + steps * step) << c.interval;
    for (int rate : rates) {
      const double exact = static_cast<double>(steps) * StepFrames(step, rate);
      EXPECT_LE(std::abs(static_cast<double>(ClockFrames(step, rate, k)) - exact), 0.5) << c.interval << " " << rate;
      // And one clock later, still one clock's spacing on, within a frame.
      const double gap = static_cast<double>(ClockFrames(step, rate, k + 1) - ClockFrames(step, rate, k));
      EXPECT_LE(std::abs(gap - StepFrames(step, rate) / kClocksPerStep), 1.0);
    }
  }
}

TEST(MidiClock, SongPositionRoundTrip) {
  const struct {
    int slot, step;
    std::uint8_t lsb, msb;
  } cases[] = {
      {0, 0, 0x00, 0x00}, {0, 15, 0x0F, 0x00}, {3, 5, 0x35, 0x00}, {7, 15, 0x7F, 0x00},
      {8, 0, 0x00, 0x01}, {64, 15, 0x0F, 0x08},
  };
  for (const auto& c : cases) {
    const std::int64_t songStep = SongStepOf(c.slot, c.step);
    const auto bytes = SongPositionBytes(songStep);
    EXPECT_EQ(bytes[0], kMidiSongPosition);
    EXPECT_EQ(bytes[1], c.lsb) << c.slot << "/" << c.step;
    EXPECT_EQ(bytes[2], c.msb) << c.slot << "/" << c.step;
    EXPECT_EQ(SongStepOfPosition(bytes[1], bytes[2]), songStep);
  }
  // Beyond 14 bits, or before the top: clamped; a data byte with its top bit is no position.
  EXPECT_EQ(SongPositionBytes(1 << 20)[1], 0x7F);
  EXPECT_EQ(SongPositionBytes(1 << 20)[2], 0x7F);
  EXPECT_EQ(SongPositionBytes(-3)[1], 0);
  EXPECT_EQ(SongStepOfPosition(0x80, 0), -1);
}

TEST(MidiClock, LeaderTempoIsSmoothedAndAStoppedClockIsSeen) {
  for (double bpm : {90.0, 120.0, 137.5}) {
    SCOPED_TRACE(bpm);
    const double clockNs = 60e9 / (bpm * kClocksPerBeat);
    TClockTempo tempo;
    EXPECT_EQ(tempo.Bpm(), 0.0);
    EXPECT_TRUE(tempo.Stopped(0));
    std::int64_t at = 5'000'000'000;
    // A sender that wavers by 0.3 ms either way, clock by clock.
    for (int k = 0; k < 200; ++k) {
      at = 5'000'000'000 + std::llround(k * clockNs) + (k % 2 ? 300'000 : -300'000);
      tempo.Clock(at);
    }
    EXPECT_NEAR(tempo.Bpm(), bpm, bpm * 0.001);
    EXPECT_NEAR(static_cast<double>(tempo.StepNs()), clockNs * kClocksPerStep, 30'000.0);
    EXPECT_FALSE(tempo.Stopped(at + 999'000'000));
    EXPECT_TRUE(tempo.Stopped(at + 1'000'000'001));
    // After the gap the count starts afresh: the silence is no clock's spacing.
    tempo.Clock(at + 3'000'000'000);
    EXPECT_EQ(tempo.Bpm(), 0.0);
    tempo.Clock(at + 3'000'000'000 + std::llround(clockNs));
    EXPECT_NEAR(tempo.Bpm(), bpm, 0.01);
  }
}

// The plan: Start or Song Position and Continue where the first clock is, six clocks a step on
// one grid, a new stretch after a tempo change or a step off the grid, and Stop dropping the
// clocks of a step no longer played.
TEST(ClockPlan, MessagesForTheSongsNews) {
  const std::int64_t step = StepNs(125);
  TClockPlan plan;
  EXPECT_EQ(plan.Step(0).Count, 0u) << "nothing while stopped";
  TClockBatch b = plan.Started(0, 1'000'000'000, true, step);
  ASSERT_EQ(b.Count, 1u);
  EXPECT_EQ(b.Msgs[0].Status(), kMidiStart);
  EXPECT_EQ(b.Msgs[0].AtNs, 1'000'000'000);
  const std::uint32_t first = b.Msgs[0].Stretch;
  for (int s = 0; s < 3; ++s) {
    b = plan.Step(1'000'000'000 + s * step + (s == 2 ? 1'000'000 : 0));  // a tick a ms late stays
    ASSERT_EQ(b.Count, 6u);
    for (int j = 0; j < 6; ++j) {
      EXPECT_EQ(b.Msgs[j].Status(), kMidiClock);
      EXPECT_EQ(b.Msgs[j].Stretch, first);
      EXPECT_EQ(b.Msgs[j].Index, s * 6 + j);
      EXPECT_EQ(b.Msgs[j].AtNs, ClockNs(1'000'000'000, step, s * 6 + j));
    }
  }
  plan.Tempo(StepNs(100));
  b = plan.Step(1'000'000'000 + 3 * step + StepNs(100));
  EXPECT_NE(b.Msgs[0].Stretch, first);
  EXPECT_EQ(b.Msgs[0].Index, 0);
  EXPECT_EQ(b.Msgs[5].AtNs - b.Msgs[0].AtNs, ClockNs(0, StepNs(100), 5));
  b = plan.Stopped(2'000'000'000);
  ASSERT_EQ(b.Count, 1u);
  EXPECT_EQ(b.Msgs[0].Status(), kMidiStop);
  EXPECT_EQ(plan.Stopped(2'100'000'000).Count, 0u) << "one Stop";

  b = plan.Started(SongStepOf(3, 5), 3'000'000'000, false, step);
  ASSERT_EQ(b.Count, 2u);
  EXPECT_EQ(b.Msgs[0].Status(), kMidiSongPosition);
  EXPECT_EQ(b.Msgs[0].Length, 3);
  EXPECT_EQ(b.Msgs[0].Bytes[1], 0x35);
  EXPECT_EQ(b.Msgs[1].Status(), kMidiContinue);
  EXPECT_EQ(b.Msgs[1].AtNs, 3'000'000'000);
}

TEST(ClockPlan, StopDropsTheClocksDueAfterIt) {
  TClockPlan plan;
  TClockQueue q;
  const std::int64_t step = StepNs(120);
  const auto push = [&](const TClockBatch& b) {
    for (std::size_t i = 0; i < b.Count; ++i) ASSERT_TRUE(q.Push(b.Msgs[i]));
  };
  push(plan.Started(0, 0, true, step));
  push(plan.Step(0));
  ASSERT_EQ(q.Size(), 7u);
  q.Pop();  // Start sent
  q.Pop();  // clock 0 sent
  push(plan.Stopped(ClockNs(0, step, 2) + 1));  // after clock 2, before clock 3
  std::vector<std::uint8_t> left;
  for (; !q.Empty(); q.Pop()) left.push_back(q.Front().Status());
  EXPECT_EQ(left, (std::vector<std::uint8_t>{kMidiClock, kMidiClock, kMidiStop}));
  // Full: the rest is dropped, never written over what waits.
  for (std::size_t i = 0; i < TClockQueue::kRoom; ++i) EXPECT_TRUE(q.Push(TClockMsg{}));
  EXPECT_FALSE(q.Push(TClockMsg{}));
}

}  // namespace
