#pragma once
// Random note entry: the Selected cells of one box of a note track get random notes of the
// track's key (scale mode) or chord roots of the key (chord mode) at or above the root.
#include <optional>

#include "song/random.h"
#include "song/song_types.h"

namespace qv {

// Key index 0 draws major material, every other index natural minor.
inline int KeyOf(int keyIndex) { return keyIndex == 0 ? 0 : 1; }

// Whether a drawn offset above the root is drawn again, by mode and key index.
bool IsRejectedOffset(bool chord, int keyIndex, int offset);

// The step key an accepted offset stores: the key index in scale mode; in chord mode the
// triad the key puts on that root, 0 major, 1 minor.
int StepKeyOfOffset(bool chord, int keyIndex, int offset);

// The range one draw takes offsets from: the chord range in chord mode, else the scale range,
// held to 1..13 and 1..17 so every draw ends and every note is a named MIDI note.
int DrawRange(const TNoteTrack& track);

// The root note, 12..108.
int RootNote(const TNoteTrack& track);

// Fills the Selected cells of `box` of note `track` (one draw loop per cell, in step order)
// and rewrites the box's 16 step keys ("0" where the cell was not Selected). Returns the
// last note entered, nullopt when no cell was Selected. Sounds nothing: silencing the track
// and the keyboard channel are the caller's.
std::optional<int> EnterRoot(TProject& project, int track, int box, TRandom& rng);

}  // namespace qv
