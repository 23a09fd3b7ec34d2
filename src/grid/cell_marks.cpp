/*
 * Translates between cell colours and marks, and derives the used and unsaved flags from them. A
 * click changes one colour, after which the whole grid is scanned again for the flags.
 */
#include "grid/cell_marks.h"

#include "grid/cell_math.h"

namespace qv {

CellMark MarkOf(TColor color, int track) {
  if (IsNoteTrack(track)) {
    if (color == clSelected) return CellMark::Selected;
    if (color == clNote) return CellMark::Note;
    if (color == clStop) return CellMark::Stop;
  } else {
    if (color == clBeat) return CellMark::Beat;
    if (color == clStop) return CellMark::Stop;
  }
  // A mark colour of the other kind of track also ends here: clBeat on a note track reads as
  // Empty.
  return CellMark::Empty;
}

TColor MarkColor(CellMark mark, int track) {
  switch (mark) {
    case CellMark::Selected:
      return clSelected;
    case CellMark::Note:
      return clNote;
    case CellMark::Beat:
      return clBeat;
    case CellMark::Stop:
      return clStop;
    case CellMark::Empty:
      break;
  }
  return TrackBackground(track);
}

TColor ToggledColor(TColor color, int track) {
  // Clicks alone never lead back to Empty: an empty cell becomes Selected, then Stop, then
  // Selected again.
  if (IsNoteTrack(track)) return (color == clSelected || color == clNote) ? clStop : clSelected;
  return color == clBeat ? clStop : clBeat;
}

bool CheckCells(const TCellGrid& grid) {
  bool used = false;
  for (int m = 0; m < kCells; ++m) {
    const TColor c = grid[m].Color;
    // Stop cells do not count as used.
    used |= IsNoteCell(m) ? (c == clSelected || c == clNote) : (c == clBeat);
  }
  return used;
}

void UpdateCellUsed(const TCellGrid& grid, TAppState& app) {
  app.CellUsed = CheckCells(grid);
  // Reads the CellUsed just written, so the two lines must keep this order.
  app.ProjChange = ProjChangeRule(app.CellUsed, app.Files);
}

void SetCellColor(TCellGrid& grid, TAppState& app, int Masknr) {
  if (IsCellIndex(Masknr)) grid[Masknr].Color = ToggledColor(grid[Masknr].Color, CellTrack(Masknr));
  UpdateCellUsed(grid, app);
}

}  // namespace qv
