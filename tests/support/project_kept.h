#pragma once
// The part of a song that a project file keeps, for comparing a song with its reloaded copy.
#include "song/song_types.h"

namespace qvtest {

// Not kept: the per-step keys, the generator's draw state and the strip's play marks, which a
// load sets as a stopped song shows them; only the slot captions are the song's.
inline qv::TProject Kept(qv::TProject s) {
  for (auto& n : s.NoteTracks) {
    n.Keys = {};
    n.Rndnr_1 = n.Rndnr_2 = 0;
  }
  for (auto& slot : s.Arrangement.Slots) slot.Color = 0;
  s.Arrangement.Rutanr = s.Arrangement.SBoxnr = s.Arrangement.PlayedBox = 0;
  return s;
}

}  // namespace qvtest
