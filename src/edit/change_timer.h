#pragma once
// The change timer: three quiet 100 ms ticks after the last edit turn into one undo snapshot.
#include "window/app_state.h"

namespace qv {

struct TChangeTimer {
  bool Enabled = false;
  int Tag = 0;  // quiet ticks since the last bracket closed
};

// Closing an edit bracket.
inline void CloseBracket(TUndoState& undo, TChangeTimer& timer) {
  undo.WriteUndoProj = true;
  timer.Enabled = !undo.LoadUndoProj;
  timer.Tag = 0;
}

// One tick; true when this tick is the one that takes the snapshot and recomputes ProjChange.
inline bool ChangeTimerTick(const TUndoState& undo, TChangeTimer& timer) {
  if (undo.WriteUndoProj) ++timer.Tag;
  if (timer.Tag != 3) return false;
  if (!undo.WriteUndoProj) {
    timer.Tag = 0;
    return false;
  }
  return true;
}

}  // namespace qv
