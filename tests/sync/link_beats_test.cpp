// The song's steps on a Link session's timeline.
#include <gtest/gtest.h>

#include <cmath>

#include "sync/link_beats.h"

namespace qv {
namespace {

TEST(LinkBeats, StepsAreQuarterBeatsAndTheirPlaceInTheBoxIsThePhase) {
  struct TCase {
    std::int64_t Step;
    double Beat, Phase;
  } cases[] = {
      {0, 0, 0},          // the top: a box boundary
      {4, 1, 1},          // a beat on
      {5, 1.25, 1.25},    // box 0, step 5
      {15, 3.75, 3.75},   // the box's last step
      {16, 4, 0},         // the next box's first step is on the quantum again
      {3 * 16 + 5, 13.25, 1.25},
      {-1, -0.25, 3.75},  // before the top, as a count-in
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Step);
    EXPECT_DOUBLE_EQ(StepBeat(c.Step), c.Beat);
    EXPECT_DOUBLE_EQ(StepPhase(c.Step), c.Phase);
  }
}

TEST(LinkBeats, NextBeatAtPhaseIsTheFirstAtOrAfter) {
  struct TCase {
    double Beat, Phase, Quantum, Next;
  } cases[] = {
      {0, 0, 4, 0},             // on a boundary: that one
      {0.01, 0, 4, 4},          // just past it: the next box
      {3.99, 0, 4, 4},
      {4 - 1e-12, 0, 4, 4},  // rounding just short of it is on it
      {5.5, 1.25, 4, 9.25},     // the phase already passed in this box
      {4.5, 1.25, 4, 5.25},
      {-1.5, 0, 4, 0},          // a count-in before beat 0
      {-4.5, 2, 4, -2},
      {1e6 + 0.5, 0, 4, 1e6 + 4},  // far along the timeline
      {2.5, 1, 2, 3},           // another quantum
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Beat << " phase " << c.Phase << " quantum " << c.Quantum);
    const double next = NextBeatAtPhase(c.Beat, c.Phase, c.Quantum);
    EXPECT_NEAR(next, c.Next, 1e-9);
    EXPECT_GE(next, c.Beat - 1e-9);
    EXPECT_LT(next - c.Beat, c.Quantum);
  }
}

TEST(LinkBeats, TempoStepsAndTheirRounding) {
  struct TCase {
    double A, B;
    bool Same;
  } cases[] = {
      {120, 120, true},
      {120, 120.2, true},      // 125 ms and 124.8 ms: the same whole step
      {123.4, 15000.0 / 122, true},  // a peer's tempo and the song's rounding of it
      {120, 15000.0 / 126, false},   // one millisecond apart
      {300, 15000.0 / 49, false},
      {0, 0, false},           // no tempo is no match
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.A << " " << c.B);
    EXPECT_EQ(SameSongTempo(c.A, c.B), c.Same);
  }
  EXPECT_DOUBLE_EQ(StepNs(120), 125e6);
  EXPECT_DOUBLE_EQ(StepNs(15000.0 / 137), 137e6);
}

TEST(LinkBeats, SteadyNanosecondsAndLinkMicroseconds) {
  struct TCase {
    std::int64_t Ns, Micros;
  } cases[] = {{0, 0}, {999, 0}, {1000, 1}, {1'234'567'891'234, 1'234'567'891}, {-1, -1}, {-1000, -1}, {-1001, -2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ns);
    EXPECT_EQ(LinkMicros(c.Ns), c.Micros);  // floor: a time never moves later
    EXPECT_LE(LinkNs(LinkMicros(c.Ns)), c.Ns);
  }
}

TEST(LinkBeats, PeersNews) {
  EXPECT_EQ(LinkPeersNews(0), "Ableton Link: no peers");
  EXPECT_EQ(LinkPeersNews(1), "Ableton Link: 1 peer");
  EXPECT_EQ(LinkPeersNews(3), "Ableton Link: 3 peers");
}

}  // namespace
}  // namespace qv
