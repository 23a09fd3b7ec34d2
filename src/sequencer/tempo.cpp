/*
 * Converts the tempo settings into step times and display texts.
 */
#include "sequencer/tempo.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>

namespace qv {

int RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double frac = value - floor;
  double r = floor;
  // 166.5 stays at 166, while 167.5 goes to 168.
  if (frac > 0.5 || (frac == 0.5 && std::fmod(floor, 2.0) != 0.0)) r = floor + 1.0;
  return static_cast<int>(r);
}

TTempo ComputeTempo(int whole, int tenths) {
  TTempo t;
  whole = std::clamp(whole, kBPMWholeMin, kBPMWholeMax);
  tenths = std::clamp(tenths, 0, 9);
  t.BPM = whole + tenths / 10.0;
  // A minute has 60000 ms and a beat four steps: 90.0 BPM gives 166.67 ms, so Interval is 167 and
  // a box lasts 2.667 s.
  t.LTh = 15000.0 / t.BPM;
  t.LT16ms = 16.0 * t.LTh;
  t.LT16s = t.LT16ms / 1000.0;
  t.Interval = RoundHalfEven(t.LTh);
  return t;
}

std::string TempoText(int whole, int tenths) { return std::to_string(whole) + "," + std::to_string(tenths); }

std::string BoxSecondsText(double lt16s) {
  char two[32];
  std::snprintf(two, sizeof two, "%.2g", lt16s);
  char out[32];
  // Rounded twice: 2.667 becomes "2.7" and then "2.700".
  std::snprintf(out, sizeof out, "%.3f", std::atof(two));
  return out;
}

int TempoArrowKey(int whole, bool ctrl, bool down, bool up) {
  if (ctrl) return whole;
  if (down && whole > kBPMWholeMin) --whole;
  if (up && whole < kBPMWholeMax) ++whole;
  return whole;
}

}  // namespace qv
