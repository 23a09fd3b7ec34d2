#pragma once
// Transposition of a note track when its root changes.
#include "song/song_types.h"

namespace qv {

// Whether any of the track's 128 cells is a Note cell.
bool TrackHasNotes(const TProject& project, int track);

// Every Note cell moves by `diff` semitones (folded by octaves into 12..127); rhythm, other
// marks and step keys stay. A Note cell without a number is left as it is.
void TransposeTrack(TProject& project, int track, int diff);

}  // namespace qv
