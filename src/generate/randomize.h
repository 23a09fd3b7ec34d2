#pragma once
// Track randomizers and the regeneration that follows a change of a generator setting.
#include <optional>

#include "song/random.h"
#include "song/song_types.h"

namespace qv {

// Chord range update: from a positive chord range it becomes ScaleWidth - `offset`, from 0 or
// less it becomes 1; the scale range becomes ScaleWidth. Create and the randomizer use offset
// 4, a change of ScaleWidth 7. The stored values are kept unclamped; random note entry clamps
// the range it draws from.
void UpdateDrawRanges(TNoteTrack& track, int offset);

// Note track (1-4): every cell Selected with no text, all step keys "0"; for each generated box
// of the layout the thinning (-Density cells drawn back to Empty, at most 20 draws), the range
// update before box 1, and random note entry; then the layout's copies. Returns the last note
// entered. A "Sequence" outside 1..5 changes nothing.
std::optional<int> RandomizeNoteTrack(TProject& project, int track, TRandom& rng);

// Beat track (5-12): every cell Beat, each generated box thinned, then the layout's copies.
// Captions, hints and step keys stay.
void RandomizeBeatTrack(TProject& project, int track, TRandom& rng);

// Either randomizer, by track.
std::optional<int> Randomize(TProject& project, int track, TRandom& rng);

// The Create button: on a note track the range update, the randomizer, then the track's cast
// when its CastMode is not "No cast"; on a beat track the beat randomizer.
std::optional<int> Create(TProject& project, int track, TRandom& rng);

// After a change of Key, "Sequence", "Density" or "Up/Down" (set the new value first); on a
// beat track, of "Sequence" or "Density".
std::optional<int> ChangeSeq(TProject& project, int track, TRandom& rng);

// After a change of "ScaleWidth" (set the new value first): the width's own range update,
// then the randomizer.
std::optional<int> WidthChange(TProject& project, int track, TRandom& rng);

// Result of a root change: the track was transposed by `Diff`, or generated afresh.
struct TRootChange {
  bool Transposed = false;
  int Diff = 0;
  std::optional<int> LastNote;  // of the regeneration
};

// A new "Root-note" index (0..96): a track holding notes is transposed by the root distance,
// an empty one is generated afresh from the new root.
TRootChange RootChange(TProject& project, int track, int rootIndex, TRandom& rng);

}  // namespace qv
