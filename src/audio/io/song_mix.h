#pragma once
// The graph's mixers as the song sets them. Play, the export and the tests all set them through
// these, so what plays is what a file holds. GUI thread, or the export's own thread for its
// own graph; the audio thread reads the gains and coefficients as atomics.
#include <array>

#include "audio/equaliser.h"
#include "sequencer/solo_mute.h"

namespace qv {

// Threads: GUI, export (each on its own graph)
class TAudioEngine;
struct TProject;

// Track 0's gain on both its players and the beat tracks' volumes, by the solo and mute rules.
TTrackVolumes ApplySongGains(TAudioEngine& graph, const TProject& song);
// Track 0's equaliser from the song's ten bands at rate; the coefficients it set.
std::array<double, kEqBands> ApplySongEqualiser(TAudioEngine& graph, const TProject& song, double rate);

}  // namespace qv
