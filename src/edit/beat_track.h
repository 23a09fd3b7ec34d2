#pragma once
// The drum key of a beat track.
#include "song/song_types.h"

namespace qv {

// The General MIDI key of the drum list's item (35..81); 34 while the list shows no item,
// as it does for a track that plays a wave file.
inline int DrumKey(const TBeatTrack& track) { return track.DrumIndex + 35; }

}  // namespace qv
