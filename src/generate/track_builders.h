#pragma once
// The chord track (3) and the bass track (4), derived from the melody on track 1.
#include <optional>

#include "song/random.h"
#include "song/song_types.h"

namespace qv {

constexpr int kMelodyTrack = 1;
constexpr int kChordTrack = 3;
constexpr int kBassTrack = 4;

// "MelodyChord" (melody = true): each Note of track 1 is copied to track 3 at the same step
// with track 3's key as step key; other cells of track 3 become Empty. "FreeChord": the cells
// under the melody's notes become Selected, the chord range is updated (ScaleWidth - 4 from a
// positive value, else 1) and random note entry fills all eight boxes of track 3.
std::optional<int> SetChordCells(TProject& project, bool melody, TRandom& rng);

// "MelodyBass": each Note of track 1 goes to track 4 moved down by the root distance of the
// two tracks; "FreeBass": as the free chord mode on track 4, also setting the scale range.
std::optional<int> SetBassCells(TProject& project, bool melody, TRandom& rng);

// The Create chord action on the model: track 3 to chords, its root aligned with track 1's
// (the same or an octave below), its key from track 1, its cells cleared, SetChordCells, the
// even steps cleared, volume 80. Silencing the channels is the caller's.
std::optional<int> CreateChordTrack(TProject& project, bool melody, TRandom& rng);

// The Create bass action on the model: track 4's root three octaves (or as many as fit) below
// track 1's, its key from track 1, its cells cleared, SetBassCells, the even steps cleared.
std::optional<int> CreateBassTrack(TProject& project, bool melody, TRandom& rng);

}  // namespace qv
