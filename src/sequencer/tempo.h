#pragma once
// Tempo: beats per minute in tenths (15.0..240.9) and the step period of the sequencer timer.
#include <string>

namespace qv {

constexpr int kBPMWholeMin = 15;
constexpr int kBPMWholeMax = 240;

// Nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

struct TTempo {
  double BPM = 90.0;
  double LTh = 15000.0 / 90.0;  // ms per sixteenth-note step
  double LT16ms = 0;            // ms per box
  double LT16s = 0;             // s per box
  int Interval = 167;           // the step timer's period, ms
};

// UpdateBPM's arithmetic from the two up-down positions (clamped to their ranges).
TTempo ComputeTempo(int whole, int tenths);
// EditBPM's text: "90,0" (the comma is fixed, whatever the locale).
std::string TempoText(int whole, int tenths);
// Edit5's text: seconds per box, rounded to 2 significant digits, 3 decimals ("2.700").
std::string BoxSecondsText(double lt16s);

// EditBPMKeyDown: the arrow keys step the whole beats within 15..240, not with Ctrl held.
// Returns the new whole-beat position (unchanged when nothing is to happen).
int TempoArrowKey(int whole, bool ctrl, bool down, bool up);

}  // namespace qv
