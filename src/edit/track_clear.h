#pragma once
// Clearing a whole track (Reset) and thinning it to its odd steps (Divide).
#include "song/song_types.h"

namespace qv {

// Every cell of the track goes back to its track's Empty colour; note tracks also lose caption
// and hint. Beat tracks keep captions and hints, step keys are never touched.
void ResetTrack(TProject& project, int track);

// The same for steps 2, 4, ..., 16 of every box; the odd steps stay as they are.
void DivideTrack(TProject& project, int track);

}  // namespace qv
