#pragma once
// Box copy: one box of a track becomes a replica of another box of the same track.
#include "edit/repeat_layout.h"
#include "song/song_types.h"

namespace qv {

// Note tracks (1-4) copy colour, caption and hint of the 16 cells and the box's 16 step keys;
// beat tracks (5-12) copy the colours alone. Invalid track or box numbers change nothing.
void CopyBox(TProject& project, int track, int from, int to);

// The copies of a layout ("Sequence" 1..5) in their order; none for other values.
void CopyByLayout(TProject& project, int track, int sequence);

}  // namespace qv
