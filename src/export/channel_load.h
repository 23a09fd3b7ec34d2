#pragma once
// How much each key of each MIDI channel sounds in a song: seconds of notes held, as Play from
// the start sends them. The export shares its synthesiser's work by it.
#include <array>

#include "song/song_types.h"

namespace qv {

// Threads: GUI, export; no state
using TNoteLoads = std::array<std::array<double, 128>, 16>;  // [channel 0..15][key]

// Every note's time from its start to its end and a release after it; a drum (channel 10)
// counts as a short sound, whenever its note ends.
TNoteLoads ExportNoteLoads(const TProject& song);

}  // namespace qv
