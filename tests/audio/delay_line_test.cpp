/*
 * Passes a rising ramp through the delay line in place and compares it with the same ramp shifted;
 * a second test asks for more delay than the line holds.
 */
#include "audio/delay_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The delay holds each frame back by exactly its length, across blocks of any size.
TEST(DelayLine, HoldsEveryFrameBackByItsLengthAcrossBlocks) {
  struct Case {
    unsigned delay;
    int block;
  } cases[] = {{0, 64}, {1, 64}, {1000, 256}, {1000, 7}, {300, 1000}};
  for (const Case& c : cases) {
    qv::TDelayLine line(2048);
    line.SetDelay(c.delay);
    const int total = 4000;
    std::vector<float> l(total), r(total);
    // Starting at 1 keeps the first sample distinct from the delay's leading zeros.
    for (int i = 0; i < total; ++i) l[i] = r[i] = static_cast<float>(i + 1);
    for (int at = 0; at < total; at += c.block) line.Process(l.data() + at, r.data() + at, std::min(c.block, total - at));
    for (int i = 0; i < total; ++i) {
      // With a delay of 300, frame 299 is still 0 and frame 300 gives 1.
      const float want = i < static_cast<int>(c.delay) ? 0.0f : static_cast<float>(i + 1 - static_cast<int>(c.delay));
      ASSERT_EQ(l[i], want) << "delay " << c.delay << " block " << c.block << " frame " << i;
      ASSERT_EQ(r[i], want);
    }
  }
}

TEST(DelayLine, ADelayBeyondTheCapacityIsCutToIt) {
  qv::TDelayLine line(100);
  line.SetDelay(5000);
  EXPECT_EQ(line.Delay(), 100u);
}

}  // namespace
