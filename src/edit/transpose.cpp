/*
 * Walks a note track's cells by their clNote colour, either stopping at the first hit or rewriting
 * each one through its note number.
 */
#include "edit/transpose.h"

#include "edit/note_cells.h"

namespace qv {

bool TrackHasNotes(const TProject& project, int track) {
  if (!IsValidNoteTrack(track)) return false;
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s)
      if (project.Grid.at(b, track, s).Color == clNote) return true;
  return false;
}

void TransposeTrack(TProject& project, int track, int diff) {
  if (!IsValidNoteTrack(track)) return;
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) {
      TCell& cell = project.Grid.at(b, track, s);
      if (cell.Color != clNote) continue;
      // The optional itself is tested, not the number, so a note of 0 would still be moved.
      if (const std::optional<int> note = NoteOfCell(cell)) WriteNoteCell(cell, MoveNote(*note, diff));
    }
}

}  // namespace qv
