#include "sync/transport_place.h"

#include <algorithm>
#include <cmath>

#include "sync/sync_leader.h"

namespace qv {

namespace {
// A place computed a hair below a whole step or tick is that step or tick.
constexpr double kEpsilon = 1e-9;
}  // namespace

double StepFrames(double bpm, double rate) { return rate * 60.0 / (bpm * kSyncStepsPerBeat); }

double StepsAtFrame(std::int64_t frame, double bpm, double rate) {
  return static_cast<double>(frame) / StepFrames(bpm, rate);
}

std::int64_t FrameOfSteps(double steps, double bpm, double rate) {
  return std::max<std::int64_t>(0, std::llround(steps * StepFrames(bpm, rate)));
}

TBarBeatTick BarBeatTickOf(double steps, double ticksPerBeat) {
  const double beats = std::max(0.0, steps) / kSyncStepsPerBeat;
  // Whole ticks first, so that a bar, beat and tick never read 4|5 or a tick of ticksPerBeat.
  const double ticks = std::floor(beats * ticksPerBeat + kEpsilon);
  const double wholeBeats = std::floor(ticks / ticksPerBeat);
  const double bars = std::floor(wholeBeats / kSyncBeatsPerBox);
  TBarBeatTick t;
  t.Bar = static_cast<std::int32_t>(bars) + 1;
  t.Beat = static_cast<std::int32_t>(wholeBeats - bars * kSyncBeatsPerBox) + 1;
  t.Tick = static_cast<std::int32_t>(ticks - wholeBeats * ticksPerBeat);
  t.BarStartTick = bars * kSyncBeatsPerBox * ticksPerBeat;
  return t;
}

double StepsOfBarBeatTick(std::int32_t bar, std::int32_t beat, double tick, double ticksPerBeat,
                          double beatsPerBar) {
  if (bar < 1 || beat < 1 || !(beatsPerBar > 0) || !(ticksPerBeat > 0)) return 0;
  const double beats =
      (bar - 1) * beatsPerBar + (beat - 1) + std::clamp(tick, 0.0, ticksPerBeat) / ticksPerBeat;
  return beats * kSyncStepsPerBeat;
}

}  // namespace qv
