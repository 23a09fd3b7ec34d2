#pragma once
// Reading and writing the note of a Note cell, shared by copy, cast, transposition and the
// generators.
#include <optional>

#include "song/song_types.h"

namespace qv {

// Moves a note by octaves into 12..127, so no MIDI data byte leaves its range.
int FoldNote(long long note);

// A note moved by `diff` semitones and folded; diff 0 keeps the note as it is.
inline int MoveNote(int note, int diff) {
  return diff == 0 ? note : FoldNote(static_cast<long long>(note) + diff);
}

// The note of a Note cell's caption; nullopt when the caption is not a decimal number.
std::optional<int> NoteOfCell(const TCell& cell);

// Makes the cell a Note cell holding `note` (12..128): hint, then caption, then colour.
void WriteNoteCell(TCell& cell, int note);

// The cell goes back to its track's Empty colour with empty caption and hint.
void ClearNoteCell(TCell& cell, int track);

inline bool IsValidNoteTrack(int track) { return IsNoteTrack(track); }
inline bool IsValidBox(int box) { return box >= 1 && box <= kBoxes; }

// Step-key item of box, step (both from 1).
inline int StepKeyIndex(int box, int step) { return (box - 1) * kSteps + (step - 1); }

}  // namespace qv
