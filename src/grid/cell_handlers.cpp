/*
 * Wraps the cell edits and the clearing at Stop in the locking they need, with an edit bracket
 * around the user's edits.
 */
#include "grid/cell_handlers.h"

#include <mutex>

#include "grid/cell_content.h"
#include "grid/cell_marks.h"
#include "song/song_lock.h"

namespace qv {

void CellClick(TProject& project, TAppState& app, IEditBracket& bracket, int Masknr) {
  // Declared before the lock, so it is destroyed after it: the edit scope ends with SongLock
  // already released.
  TEditScope edit(bracket);
  std::lock_guard lock(SongLock());
  SetCellColor(project.Grid, app, Masknr);
}

void CellDblClick(TProject& project, IEditBracket& bracket, int Masknr) {
  TEditScope edit(bracket);
  std::lock_guard lock(SongLock());
  ResetColorTxtHint(project.Grid, Masknr);
}

std::vector<int> EnterNotes(TProject& project, IEditBracket& bracket, int NoteNr) {
  std::vector<int> entered;
  TEditScope edit(bracket);
  std::lock_guard lock(SongLock());
  for (int box = 1; box <= kBoxes; ++box) {
    const int first = (box - 1) * kCellsPerBox;
    // The note tracks fill the first 64 cells of a box, so box 2 covers cells 192 to 255.
    // SetCellNote skips those that are not Selected.
    for (int m = first; m < first + kNoteTracks * kSteps; ++m) {
      if (SetCellNote(project, m, NoteNr)) entered.push_back(m);
    }
  }
  return entered;
}

std::vector<int> ClearSelectionsAtStop(TProject& project) {
  std::lock_guard lock(SongLock());
  return ResetAllYellow(project.Grid);
}

}  // namespace qv
