#pragma once
// The mark of a cell is its colour, read by exact equality among the marks of its kind of track.
#include "window/app_state.h"
#include "song/song_types.h"

namespace qv {

// Note tracks know Selected, Note and Stop; beat tracks Beat and Stop. Any other colour is Empty.
CellMark MarkOf(TColor color, int track);
inline CellMark MarkOfCell(const TCellGrid& grid, int masknr) {
  return MarkOf(grid[masknr].Color, CellTrack(masknr));
}

// The colour that gives a cell of `track` the mark; Empty is the track's own background.
TColor MarkColor(CellMark mark, int track);

// Colour after one click: Selected or Note -> Stop, else Selected (note tracks);
// Beat -> Stop, else Beat (beat tracks).
TColor ToggledColor(TColor color, int track);

// True when some cell is Selected or Note on a note track, or Beat on a beat track.
bool CheckCells(const TCellGrid& grid);

// Unsaved changes: a used cell, an attached audio file or an attached lyrics text.
inline bool ProjChangeRule(bool cellUsed, const TFileNames& files) {
  return cellUsed || !files.sOrigFile.empty() || !files.sTxtFileName.empty();
}

// CheckCells into app.CellUsed, then app.ProjChange by the rule (written both ways).
void UpdateCellUsed(const TCellGrid& grid, TAppState& app);

// The mark toggle of one cell, then CellUsed and ProjChange. An index outside 0..1535 changes
// no cell; the flags are recomputed all the same. Caller holds SongLock.
void SetCellColor(TCellGrid& grid, TAppState& app, int Masknr);

}  // namespace qv
