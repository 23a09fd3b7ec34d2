#pragma once
// The position row above the grid: one indicator per step item, red at the step just played.
// Written by the step engine on the timer thread and reset from the GUI thread, so every
// indicator is an atomic and every run keeps its own loop index.
#include <array>
#include <atomic>
#include <bitset>

#include "grid/cell_math.h"
#include "song/song_types.h"

namespace qv {

constexpr TColor clStepIdle = 0xFFD7AE;
constexpr TColor clStepCurrent = 0x0000FF;
constexpr TColor clSeqPosPanel = 0xE3E0D5;  // the strip behind the indicators

using TStepSet = std::bitset<kStepItems>;

class TPositionRow {
 public:
  TPositionRow();

  // Colour of indicator Seqnr; the idle colour for a number outside 0..127.
  TColor Color(int Seqnr) const;

  // Indicator Seqnr to `color`; false when Seqnr is outside 0..127 or it had that colour already.
  bool SetSeqColor(int Seqnr, TColor color);
  bool ResetSeqColor(int Seqnr) { return SetSeqColor(Seqnr, clStepIdle); }

  // All 128 indicators to the idle colour. Returns those that changed (the ones to repaint).
  TStepSet ResetPlayedBox();

  // The step engine's end of a step: the row reset, then indicator Seqnr red. Returns the
  // indicators that changed. Allocates nothing.
  TStepSet ShowPlayedStep(int Seqnr);

 private:
  std::array<std::atomic<TColor>, kStepItems> colors_;
};

}  // namespace qv
