/*
 * Feeds made-up underrun times to the latency chooser and checks the buffer size and the number of
 * raises it ends with. Reset takes the user's choice and the server's offer in frames; each
 * Underrun then reports whether it raised the size. Times are plain numbers, so no stream or clock
 * is needed.
 */
#include "audio/output_latency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

using qv::TOutputLatency;

// Each history is the underruns a stream met, in seconds after its last open; after a raise
// the times count from the stream opened again.
TEST(OutputLatency, RisesAStepOnlyForUnderrunsThatComeAgain) {
  // A time lower than the one before it belongs to the reopened stream: in 5, 6, 3, 4 the second
  // underrun raises 256 to 384, and the last two raise that to 512.
  struct Case {
    const char* what;
    unsigned choice, offered;
    std::vector<double> underruns;
    unsigned frames;
    int raises;
  } cases[] = {
      {"a quiet stream keeps the floor", 0, 256, {}, 256, 0},
      {"one stall alone raises nothing", 0, 256, {5.0}, 256, 0},
      {"two far apart raise nothing", 0, 256, {5.0, 40.0}, 256, 0},
      {"the open's burst is not counted", 0, 256, {0.1, 0.5, 0.9}, 256, 0},
      {"two close together raise one step", 0, 256, {5.0, 6.0}, 384, 1},
      {"a burst of many raises one step", 0, 256, {5.0, 5.1}, 384, 1},
      {"again after the raise: another step", 0, 256, {5.0, 6.0, 3.0, 4.0}, 512, 2},
      {"the window slides: the last two count", 0, 256, {5.0, 30.0, 31.0}, 384, 1},
      {"a server offering 25 ms starts at the step above", 0, 1102, {}, 1536, 0},
      {"a server offering 25 ms rises to the ceiling", 0, 1102, {2.0, 3.0}, 2048, 1},
      {"never past the ceiling", 0, 2048, {2.0, 3.0, 4.0, 5.0}, 2048, 0},
      {"an offer above the ceiling is cut to it", 0, 8192, {}, 2048, 0},
      {"an offer below the lowest step starts there", 0, 32, {}, 128, 0},
      {"a JACK period of 128 starts there", 0, 128, {}, 128, 0},
      {"a server that does not tell starts at 512", 0, 0, {}, 512, 0},
      {"a fixed choice stays through underruns", 512, 128, {2.0, 3.0, 4.0}, 512, 0},
      {"an unknown choice is Automatic", 300, 256, {}, 256, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOutputLatency latency;
    latency.Reset(c.choice, c.offered);
    for (double at : c.underruns) latency.Underrun(at);
    EXPECT_EQ(latency.Frames(), c.frames);
    EXPECT_EQ(latency.Raises(), c.raises);
  }
}

// A raise goes to the next step, never further, whatever the step it starts from.
TEST(OutputLatency, EveryRaiseIsTheNextStep) {
  TOutputLatency latency;
  // An offer of 1 frame lies below the lowest step, so the climb covers the whole table.
  latency.Reset(qv::kLatencyAutomatic, 1);
  unsigned was = latency.Frames();
  // After a raise the first call is a lone underrun and returns false; the second, one second
  // later, raises. Both return false only when no raise is left.
  while (latency.Underrun(2.0) || latency.Underrun(3.0)) {
    const auto next = std::upper_bound(std::begin(qv::kLatencySteps), std::end(qv::kLatencySteps), was);
    ASSERT_NE(next, std::end(qv::kLatencySteps));
    EXPECT_EQ(latency.Frames(), *next);
    was = latency.Frames();
  }
  // The loop would also end if raises stopped too early, so the final size has to be checked.
  EXPECT_EQ(latency.Frames(), qv::kLatencyCeilingFrames);
}

TEST(OutputLatency, ChoicesReadAsTheUserSeesThem) {
  EXPECT_EQ(qv::LatencyChoiceText(0, 44100), "Automatic");
  // 512 / 44100 is 11.61 ms, shown to one decimal.
  EXPECT_EQ(qv::LatencyChoiceText(512, 44100), "512 frames (11.6 ms)");
  EXPECT_EQ(qv::LatencyChoiceText(2048, 48000), "2048 frames (42.7 ms)");
}

}  // namespace
