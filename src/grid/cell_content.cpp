/*
 * Writes and removes the note content of grid cells. Entering a note turns a Selected cell into a
 * Note cell, with text and step key filled in together. The clearing functions for boxes, tracks
 * and the grid all end in ResetColorTxtHint, which handles one cell. Dropping selections is a
 * separate path that touches colours alone and reports the cells it changed.
 */
#include "grid/cell_content.h"

#include <string>

#include "grid/cell_math.h"
#include "song/note_names.h"

namespace qv {

bool SetCellNote(TProject& project, int Masknr, int NoteNr) {
  if (!IsNoteCell(Masknr) || NoteNr < 0 || NoteNr > 255) return false;
  TCell& cell = project.Grid[Masknr];
  // A cell that took a note is no longer Selected, so a second note leaves it as it is until it is
  // selected again.
  if (cell.Color != clSelected) return false;
  TNoteTrack& track = project.Note(CellTrack(Masknr));
  cell.Hint = NoteName(NoteNr);  // no name outside 12..128: the hint stays empty
  cell.Caption = std::to_string(NoteNr);
  // The step engine reads the item as a key index without a guard: keep it 0 or 1.
  track.Keys[CellStepItem(Masknr)] = track.KeyIndex == 0 ? 0 : 1;
  cell.Color = clNote;
  return true;
}

void ResetColorTxtHint(TCellGrid& grid, int Masknr) {
  if (!IsCellIndex(Masknr)) return;
  TCell& cell = grid[Masknr];
  const int track = CellTrack(Masknr);
  cell.Color = TrackBackground(track);
  // Beat tracks keep their captions and hints; for them the colour is the whole content.
  if (IsNoteTrack(track)) {
    cell.Caption.clear();
    cell.Hint.clear();
  }
}

void ResetTextHint(TCellGrid& grid, int Resetnr) {
  if (!IsNoteTrack(Resetnr)) return;
  for (int box = 1; box <= kBoxes; ++box) {
    for (int step = 1; step <= kSteps; ++step) {
      TCell& cell = grid.at(box, Resetnr, step);
      cell.Caption.clear();
      cell.Hint.clear();
    }
  }
}

void ClearBox(TCellGrid& grid, int track, int box) {
  if (track < 1 || track > kTracks || box < 1 || box > kBoxes) return;
  for (int step = 1; step <= kSteps; ++step) ResetColorTxtHint(grid, CellIndex(box, track, step));
}

void ResetTrCellColor(TCellGrid& grid, int track) {
  // A bad track number is caught by ClearBox.
  for (int box = 1; box <= kBoxes; ++box) ClearBox(grid, track, box);
}

void DivTrCellColor(TCellGrid& grid, int track) {
  // Checked here because CellIndex is computed from the track before ResetColorTxtHint can test
  // the result.
  if (track < 1 || track > kTracks) return;
  for (int box = 1; box <= kBoxes; ++box) {
    for (int step = 2; step <= kSteps; step += 2) ResetColorTxtHint(grid, CellIndex(box, track, step));
  }
}

void ClearAllCells(TCellGrid& grid) {
  for (int m = 0; m < kCells; ++m) ResetColorTxtHint(grid, m);
}

std::vector<int> ResetTRYellow(TCellGrid& grid, int Resetnr) {
  std::vector<int> changed;
  if (!IsNoteTrack(Resetnr)) return changed;
  for (int box = 1; box <= kBoxes; ++box) {
    for (int step = 1; step <= kSteps; ++step) {
      const int m = CellIndex(box, Resetnr, step);
      // Note and Stop cells are passed over, so entered notes survive.
      if (grid[m].Color != clSelected) continue;
      grid[m].Color = TrackBackground(Resetnr);
      changed.push_back(m);
    }
  }
  return changed;
}

std::vector<int> ResetAllYellow(TCellGrid& grid) {
  std::vector<int> changed;
  for (int t = 1; t <= kNoteTracks; ++t) {
    const std::vector<int> track = ResetTRYellow(grid, t);
    // The list runs track by track, so its cell indices are not ascending: the last box of track 1
    // comes before the first box of track 2.
    changed.insert(changed.end(), track.begin(), track.end());
  }
  return changed;
}

}  // namespace qv
