#pragma once
// Repeat count, stop delay and the play length they give (SeqMath).
#include <string>

#include "song/song_types.h"

namespace qv {

struct TPlayLength {
  int SelManBxs = 1;   // slots in the song
  int TotPlayBxs = 0;  // boxes to play
  int TotCells = 1;    // steps to play before the run-out
  int GaugeMax = 1;    // TotCells plus the stop delay in steps
  double SLms = 0;
  double SLs = 0;
  int SLm = 0;
  std::string Label;  // LblRepeat
};

// Steps to play for the repeat counter: SelManBxs x RepeatCount x 16 + 1 (saturating).
int TotCells(const TSeqManager& strip, int repeatCount);
TPlayLength SeqMath(const TSeqManager& strip, int repeatCount, int stopDelay, int interval);

std::string RepeatCaption(int repeatCount);  // "   Repeat" or five blanks, count, "x"
std::string DelayCaption(int stopDelay);     // five blanks, seconds, "s"

// The repeat and stop-delay buttons: a click counts one up, a click with Ctrl or Shift held
// (ResetRpt_Dly) resets (repeat to 0, delay to 1).
int RepeatClick(int repeatCount, bool ResetRpt_Dly);
int DelayClick(int stopDelay, bool ResetRpt_Dly);

// TimerPlayPosTimer: the gauge position (held within 0..max) and whether it reached the end.
int GaugePosition(int totPlydSBxs, int gaugeMax);
bool PlayEndReached(int totPlydSBxs, int gaugeMax);

}  // namespace qv
