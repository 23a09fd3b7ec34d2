/*
 * Places song steps on a beat line and finds where a phase next comes round.
 */
#include "sync/link_beats.h"

#include <cmath>

namespace qv {

namespace {
constexpr double kBeatHair = 1e-9;
}

double StepBeat(std::int64_t songStep) { return double(songStep) / kSyncStepsPerBeat; }

double StepPhase(std::int64_t songStep) {
  std::int64_t inBox = songStep % kSyncStepsPerBox;
  // The remainder keeps the sign: step -1 becomes 15, phase 3.75.
  if (inBox < 0) inBox += kSyncStepsPerBox;
  return double(inBox) / kSyncStepsPerBeat;
}

double NextBeatAtPhase(double beat, double phase, double quantum) {
  const double boxStart = std::floor(beat / quantum) * quantum;
  double next = boxStart + std::fmod(phase, quantum);
  // Beat 5.5, phase 1, quantum 4: 5 has passed, so 9.
  if (next < beat - kBeatHair) next += quantum;
  return next;
}

double StepNs(double bpm) { return 60e9 / bpm / kSyncStepsPerBeat; }

bool SameSongTempo(double bpmA, double bpmB) {
  // Written negated so that NaN fails too.
  if (!(bpmA > 0) || !(bpmB > 0)) return false;
  // 120 and 120.2 both round to 125 ms.
  return std::llround(StepNs(bpmA) / 1e6) == std::llround(StepNs(bpmB) / 1e6);
}

std::string LinkPeersNews(std::size_t peers) {
  if (peers == 0) return "Ableton Link: no peers";
  return "Ableton Link: " + std::to_string(peers) + (peers == 1 ? " peer" : " peers");
}

}  // namespace qv
