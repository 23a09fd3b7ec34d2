#include "sync/transport_place.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(TransportPlace, FrameAndStepAtTheSongsTempo) {
  struct Case {
    double bpm, rate;
    std::int64_t frame;
    double steps;
  };
  // 120 beats a minute at 48 kHz: a step of 6000 frames; 15000 / 13 ms (1153.8 a minute) a step
  // of 624 frames at 48 kHz, 573.3 at 44.1 kHz.
  const Case cases[] = {
      {120, 48000, 0, 0},
      {120, 48000, 6000, 1},
      {120, 48000, 96000, 16},
      {120, 48000, 3000, 0.5},
      {120, 44100, 5512, 5512 / 5512.5},
      {15000.0 / 13, 48000, 624 * 37, 37},
      {90, 48000, 8000 * 35, 35},
      {137.5, 44100, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(StepsAtFrame(c.frame, c.bpm, c.rate), c.steps, 1e-9) << c.bpm << " " << c.frame;
    EXPECT_NEAR(static_cast<double>(FrameOfSteps(c.steps, c.bpm, c.rate)), static_cast<double>(c.frame), 0.5)
        << c.bpm << " " << c.steps;
  }
  EXPECT_EQ(FrameOfSteps(-3, 120, 48000), 0) << "never before the top";
  EXPECT_DOUBLE_EQ(StepFrames(15000.0 / 13, 44100), 573.3);
}

TEST(TransportPlace, BarBeatTickOfABoxOfFourBeats) {
  struct Case {
    double steps;
    TBarBeatTick bbt;
  };
  const Case cases[] = {
      {0, {1, 1, 0, 0}},
      {1, {1, 1, 480, 0}},
      {4, {1, 2, 0, 0}},
      {15, {1, 4, 1440, 0}},
      {16, {2, 1, 0, 7680}},
      {16 * 3 + 5, {4, 2, 480, 3 * 7680}},
      {16 * 3 + 5.5, {4, 2, 720, 3 * 7680}},
      {16 - 1e-12, {2, 1, 0, 7680}},  // a hair below a bar is that bar, not beat 4 tick 1920
      {-2, {1, 1, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(BarBeatTickOf(c.steps), c.bbt) << c.steps;
  const TBarBeatTick coarse = BarBeatTickOf(16 * 3 + 5, 960);
  EXPECT_EQ(coarse, (TBarBeatTick{4, 2, 240, 3 * 4 * 960.0}));
}

TEST(TransportPlace, StepsOfAnotherTimebasesBarBeatTick) {
  struct Case {
    std::int32_t bar, beat;
    double tick, ticksPerBeat, beatsPerBar, steps;
  };
  const Case cases[] = {
      {1, 1, 0, 1920, 4, 0},        {4, 2, 480, 1920, 4, 16 * 3 + 5},
      {2, 1, 0, 960, 4, 16},        {2, 3, 0, 1920, 3, 4 * 5},  // 3/4: bar 2 beat 3 is the sixth beat
      {3, 1, 96, 192, 7, 4 * 14.5},                             // 7/8 counted in its beats
      {0, 1, 0, 1920, 4, 0},                                    // no bar 0: the top
      {2, 1, 0, 1920, 0, 0},                                    // no beats a bar: the top
      {1, 1, 5000, 1920, 4, 4},                                 // a tick past its beat counts one beat
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(StepsOfBarBeatTick(c.bar, c.beat, c.tick, c.ticksPerBeat, c.beatsPerBar), c.steps)
        << c.bar << "|" << c.beat << "|" << c.tick << " of " << c.beatsPerBar;
  // Our own bar, beat and tick read back to the same place.
  for (const double steps : {0.0, 7.0, 33.25, 16.0 * 99 + 15})
    EXPECT_NEAR(StepsOfBarBeatTick(BarBeatTickOf(steps).Bar, BarBeatTickOf(steps).Beat,
                                   BarBeatTickOf(steps).Tick, kTransportTicksPerBeat, 4),
                steps, 1e-9);
}
