#pragma once
// Numbering of cells, step items and boxes beside the cell index of the song model.
#include <string>

#include "song/song_types.h"

namespace qv {

constexpr int kStepItems = kBoxes * kSteps;  // 128

inline bool IsCellIndex(int masknr) { return masknr >= 0 && masknr < kCells; }
// Cells of tracks 1-4: the first 64 of every box.
inline bool IsNoteCell(int masknr) { return IsCellIndex(masknr) && masknr % kCellsPerBox < 64; }
inline bool IsBeatCell(int masknr) { return IsCellIndex(masknr) && masknr % kCellsPerBox >= 64; }

// Item of StepKeys and of the position row: (box - 1) x 16 + (step - 1), 0..127.
inline int StepItem(int box, int step) { return (box - 1) * kSteps + (step - 1); }
inline int CellStepItem(int masknr) { return StepItem(CellBox(masknr), CellStep(masknr)); }

// Box index of box drag-and-drop: (box - 1) x 12 + (track - 1), 0..95. Never a cell index.
inline int BoxIndex(int box, int track) { return (box - 1) * kTracks + (track - 1); }

// Name of a cell's control: box letter a..h, then the cell number in its box ("a1", "h192").
inline std::string CellName(int masknr) {
  return std::string(1, static_cast<char>('a' + CellBox(masknr) - 1)) +
         std::to_string(masknr % kCellsPerBox + 1);
}

}  // namespace qv
