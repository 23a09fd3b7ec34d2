/*
 * Keeps the colours of the played-step indicators in atomics and reports which of them changed, so
 * that just those need repainting.
 */
#include "grid/position_row.h"

namespace qv {

TPositionRow::TPositionRow() {
  for (auto& c : colors_) c.store(clStepIdle, std::memory_order_relaxed);
}

TColor TPositionRow::Color(int Seqnr) const {
  if (Seqnr < 0 || Seqnr >= kStepItems) return clStepIdle;
  return colors_[Seqnr].load(std::memory_order_relaxed);
}

bool TPositionRow::SetSeqColor(int Seqnr, TColor color) {
  if (Seqnr < 0 || Seqnr >= kStepItems) return false;
  // Exchange stores and fetches the old colour in one step, so a write from the other thread
  // cannot slip in between and spoil the comparison.
  return colors_[Seqnr].exchange(color, std::memory_order_relaxed) != color;
}

TStepSet TPositionRow::ResetPlayedBox() {
  TStepSet changed;
  for (int seqnr = 0; seqnr < kStepItems; ++seqnr) {
    if (ResetSeqColor(seqnr)) changed.set(seqnr);
  }
  return changed;
}

TStepSet TPositionRow::ShowPlayedStep(int Seqnr) {
  TStepSet changed = ResetPlayedBox();
  if (Seqnr >= 0 && Seqnr < kStepItems) {
    // Turned idle above and red again now: the indicator did not change in the end.
    if (SetSeqColor(Seqnr, clStepCurrent)) changed.flip(Seqnr);
  }
  return changed;
}

}  // namespace qv
