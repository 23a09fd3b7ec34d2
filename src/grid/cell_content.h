#pragma once
// Note content of cells: entering a note into a Selected cell, clearing cells and tracks, and
// dropping the leftover selections at Stop. Callers hold SongLock; nothing here recomputes
// CellUsed or ProjChange.
#include <vector>

#include "song/song_types.h"

namespace qv {

// A Selected note-track cell takes the note: hint NoteName(NoteNr), caption NoteNr in decimal,
// its StepKeys item the track's key index, mark Note. Any other cell, a beat-track cell, an index
// outside 0..1535 or a NoteNr outside a byte changes nothing. True when the cell took the note.
bool SetCellNote(TProject& project, int Masknr, int NoteNr);

// One cell to its track's Empty colour; on a note track caption and hint emptied. StepKeys keep.
void ResetColorTxtHint(TCellGrid& grid, int Masknr);

// Captions and hints of the 128 cells of note track Resetnr (1..4) emptied; marks stay.
void ResetTextHint(TCellGrid& grid, int Resetnr);

// Clearing by ResetColorTxtHint: the 16 cells of one box of a track, the 128 cells of a track,
// steps 2, 4, .., 16 of every box of a track ("Divide"), and the whole grid. Bad tracks or boxes
// change nothing.
void ClearBox(TCellGrid& grid, int track, int box);
void ResetTrCellColor(TCellGrid& grid, int track);
void DivTrCellColor(TCellGrid& grid, int track);
void ClearAllCells(TCellGrid& grid);

// Every cell of note track Resetnr that is exactly Selected gets the track's Empty colour;
// captions and hints stay. Returns the cells it changed.
std::vector<int> ResetTRYellow(TCellGrid& grid, int Resetnr);

// ResetTRYellow for tracks 1, 2, 3, 4 in turn, as Stop does. Returns the cells it changed.
std::vector<int> ResetAllYellow(TCellGrid& grid);

}  // namespace qv
