/*
 * Drives the undo timer by hand, with ChangeTimerTick called once for each timer event.
 * CloseBracket ends an edit and restarts the count, and the third tick after it returns true to
 * ask for a snapshot, so edits in quick succession share one.
 */
#include "edit/change_timer.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(ChangeTimer, SnapshotOnTheThirdQuietTickOnly) {
  TUndoState undo;
  TChangeTimer timer;
  undo.WriteUndoProj = false;
  CloseBracket(undo, timer);
  EXPECT_TRUE(timer.Enabled);
  int snapshots = 0;
  for (int tick = 1; tick <= 20; ++tick) {
    const bool snap = ChangeTimerTick(undo, timer);
    EXPECT_EQ(snap, tick == 3) << tick;
    snapshots += snap;
  }
  EXPECT_EQ(snapshots, 1) << "an idle program writes no second snapshot for the same edit";
}

TEST(ChangeTimer, EachNewEditRestartsTheCount) {
  TUndoState undo;
  TChangeTimer timer;
  CloseBracket(undo, timer);
  EXPECT_FALSE(ChangeTimerTick(undo, timer));
  EXPECT_FALSE(ChangeTimerTick(undo, timer));
  CloseBracket(undo, timer);  // another click before the third tick
  EXPECT_FALSE(ChangeTimerTick(undo, timer));
  EXPECT_FALSE(ChangeTimerTick(undo, timer));
  EXPECT_TRUE(ChangeTimerTick(undo, timer));
}

TEST(ChangeTimer, AnEditInProgressHoldsTheCount) {
  TUndoState undo;
  TChangeTimer timer;
  CloseBracket(undo, timer);
  ChangeTimerTick(undo, timer);
  ChangeTimerTick(undo, timer);
  undo.WriteUndoProj = false;  // a bracket opened and shows a dialog
  // Set by hand to the count at which a snapshot would be near. With WriteUndoProj false the tick
  // must drop the count to 0, so that a half-finished edit is not recorded.
  timer.Tag = 3;
  EXPECT_FALSE(ChangeTimerTick(undo, timer));
  EXPECT_EQ(timer.Tag, 0);
}

TEST(ChangeTimer, LoadingAnUndoSnapshotStopsTheTimer) {
  TUndoState undo;
  TChangeTimer timer;
  timer.Enabled = true;
  // With this flag set, closing a bracket must disarm the timer, or the restored state would lead
  // to a snapshot of its own.
  undo.LoadUndoProj = true;
  CloseBracket(undo, timer);
  EXPECT_FALSE(timer.Enabled);
}
