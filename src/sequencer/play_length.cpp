/*
 * Turns the strip's slot count, repeats, stop delay and step interval into a length in steps and a
 * time label; the gauge functions then measure progress against that length. Products are formed
 * in 64 bits and clamped to int, so high click counts cannot overflow.
 */
#include "sequencer/play_length.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "sequencer/arrangement.h"
#include "sequencer/tempo.h"

namespace qv {
namespace {

int Saturate(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX)); }

}  // namespace

int TotCells(const TSeqManager& strip, int repeatCount) {
  const std::int64_t boxes = std::int64_t{SelManBxs(strip)} * std::max(repeatCount, 0);
  // 4 slots played twice make 8 boxes, so 8 x 16 + 1 = 129 steps.
  return Saturate(boxes * kSteps + 1);
}

TPlayLength SeqMath(const TSeqManager& strip, int repeatCount, int stopDelay, int interval) {
  TPlayLength r;
  repeatCount = std::max(repeatCount, 0);
  // Keeps the division below from dividing by zero.
  interval = std::max(interval, 1);
  r.SelManBxs = SelManBxs(strip);
  r.TotPlayBxs = Saturate(std::int64_t{r.SelManBxs} * repeatCount);
  r.TotCells = TotCells(strip, repeatCount);
  // A 2 s delay at 125 ms adds 16 steps, 129 becoming 145; a partial step is dropped.
  r.GaugeMax = Saturate(std::int64_t{std::max(stopDelay, 0)} * 1000 / interval + r.TotCells);
  r.SLms = static_cast<double>(std::int64_t{r.GaugeMax} * interval);
  r.SLs = r.SLms / 1000.0;
  // Rounded before the split into minutes, so the seconds shown never reach 60.
  const int secs = RoundHalfEven(r.SLs);
  r.SLm = secs / 60;
  r.Label = repeatCount == 0 ? "  Repeat"
                             : std::to_string(r.SLm) + " min " + std::to_string(secs - r.SLm * 60) + " s";
  return r;
}

std::string RepeatCaption(int repeatCount) {
  return repeatCount == 0 ? "   Repeat" : "     " + std::to_string(repeatCount) + "x";
}

std::string DelayCaption(int stopDelay) { return "     " + std::to_string(stopDelay) + "s"; }

int RepeatClick(int repeatCount, bool ResetRpt_Dly) {
  return ResetRpt_Dly ? 0 : (repeatCount < INT_MAX ? repeatCount + 1 : repeatCount);
}

int DelayClick(int stopDelay, bool ResetRpt_Dly) {
  return ResetRpt_Dly ? 1 : (stopDelay < INT_MAX ? stopDelay + 1 : stopDelay);
}

int GaugePosition(int totPlydSBxs, int gaugeMax) { return std::clamp(totPlydSBxs, 0, std::max(gaugeMax, 0)); }

bool PlayEndReached(int totPlydSBxs, int gaugeMax) {
  // With a maximum of zero or less the end is reached at once.
  return GaugePosition(totPlydSBxs, gaugeMax) == std::max(gaugeMax, 0);
}

}  // namespace qv
