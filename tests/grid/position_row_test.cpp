/*
 * Checks the row of step indicators, whose changing calls report which steps need a repaint. The
 * tests follow one red indicator as it moves, is reset, or is asked for outside the row, and then
 * run moves and resets from two threads.
 */
#include "grid/position_row.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qv;

TEST(PositionRow, IdleAtStartAndAfterReset) {
  TPositionRow row;
  for (int s = 0; s < kStepItems; ++s) EXPECT_EQ(row.Color(s), clStepIdle);
  EXPECT_TRUE(row.ResetPlayedBox().none());
  row.SetSeqColor(8, clStepCurrent);
  row.SetSeqColor(127, clStepCurrent);
  const TStepSet changed = row.ResetPlayedBox();
  EXPECT_EQ(changed.count(), 2u);
  EXPECT_TRUE(changed.test(8) && changed.test(127));
  for (int s = 0; s < kStepItems; ++s) EXPECT_EQ(row.Color(s), clStepIdle);
}

TEST(PositionRow, PlayedStepMovesTheRedIndicator) {
  TPositionRow row;
  TStepSet changed = row.ShowPlayedStep(0);
  EXPECT_EQ(changed.count(), 1u);
  EXPECT_TRUE(changed.test(0));
  changed = row.ShowPlayedStep(1);
  // Two steps are reported because the one left behind must be repainted as idle too.
  EXPECT_EQ(changed.count(), 2u);
  EXPECT_TRUE(changed.test(0) && changed.test(1));
  EXPECT_EQ(row.Color(0), clStepIdle);
  EXPECT_EQ(row.Color(1), clStepCurrent);
  EXPECT_TRUE(row.ShowPlayedStep(1).none());  // same step again: nothing to repaint
}

TEST(PositionRow, NumbersOutsideTheRowChangeNothing) {
  TPositionRow row;
  EXPECT_FALSE(row.ResetSeqColor(128));
  EXPECT_FALSE(row.SetSeqColor(-1, clStepCurrent));
  EXPECT_FALSE(row.SetSeqColor(128, clStepCurrent));
  EXPECT_TRUE(row.ShowPlayedStep(200).none());
  for (int s = 0; s < kStepItems; ++s) EXPECT_EQ(row.Color(s), clStepIdle);
}

TEST(PositionRow, ResetFromTwoThreadsAtOnceEndsAtRest) {
  TPositionRow row;
  std::thread engine([&row] {
    for (int i = 0; i < 20000; ++i) row.ShowPlayedStep(i % kStepItems);
  });
  for (int i = 0; i < 2000; ++i) row.ResetPlayedBox();
  engine.join();
  // The engine's last step is 19999 % 128 = 31, and it may come after the last reset in the loop.
  // Only this reset, made after the join, guarantees an idle row.
  row.ResetPlayedBox();
  for (int s = 0; s < kStepItems; ++s) EXPECT_EQ(row.Color(s), clStepIdle);
}
