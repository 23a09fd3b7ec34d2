#include "lyrics/karaoke.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Karaoke, PairsAreDueOnceThePositionHasPassedThem) {
  TKaraoke k;
  k.Load({{44100, "Hel"}, {44100, "lo "}, {90000, "/wörld "}});
  struct Tick {
    std::int64_t position, sync;
    bool shown;
    int start, length;
  };
  const Tick ticks[] = {
      {44100, 0, false, 0, 0},                                 // equal is not past
      {44101, 0, true, 0, 3},                                  // first pair
      {44101, 0, true, 3, 3},                                  // the second, also due, one tick later
      {80000, 9999, false, 0, 0}, {80000, 10001, true, 6, 7},  // the sync offset moves the comparison
      {99999, 0, false, 0, 0},                                 // the last pair stays shown; nothing more
  };
  for (const Tick& t : ticks) {
    const auto span = k.Tick(t.position, t.sync);
    ASSERT_EQ(span.has_value(), t.shown) << t.position;
    if (span) {
      EXPECT_EQ(span->Start, t.start) << t.position;
      EXPECT_EQ(span->Length, t.length) << t.position;
    }
    EXPECT_EQ(k.LastPosition(), t.position);
  }
  k.Rewind();
  ASSERT_TRUE(k.Tick(50000, 0).has_value());
  EXPECT_EQ(k.Shown(), 1u);
}
