#pragma once
// Casts: transposed copies of whole or half boxes of a note track, by the track's CastNumber,
// after which the later boxes are copied again by the track's "Sequence".
#include "song/song_types.h"

namespace qv {

enum TCastMode { kNoCast = 0, kHalfCast = 1, kWholeCast = 2 };

// Box `source` (1 or 3) onto box source + 1, then the re-repeat of that kind.
void CastWholeBox(TProject& project, int track, int source);

// Steps 9-16 of box 1..4 become its steps 1-8 transposed, then the re-repeat when the layout
// has the box among its distinct boxes.
void CastHalfBox(TProject& project, int track, int box);

// The cast of the track's CastMode: half casts of the boxes the layout generates (at most 4),
// or the whole cast of box 1 then box 3; "No cast" changes nothing.
void ApplyCast(TProject& project, int track);

}  // namespace qv
