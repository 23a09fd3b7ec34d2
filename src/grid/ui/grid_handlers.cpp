// The main window's cell handlers.
#include "app/ui/form_main.h"
#include "app/ui/main_bracket.h"
#include "grid/cell_handlers.h"
#include "grid/cell_marks.h"
#include "grid/ui/cell_grid_view.h"
#include "song/song_lock.h"

namespace qv {

void TFormMain::a1Click(int masknr) {
  CellClick(Song, App, *Bracket, masknr);
  CellGrid->UpdateCell(masknr);
}

void TFormMain::a1DblClick(int masknr) {
  CellDblClick(Song, *Bracket, masknr);
  CellGrid->UpdateCell(masknr);
}

void TFormMain::SaveUndoProj() {
  // Snapshots are written by the undo store; here the quiet tick recomputes the change mark.
  {
    std::lock_guard lock(SongLock());
    App.CellUsed = CheckCells(Song.Grid);
  }
  App.ProjChange = ProjChangeRule(App.CellUsed, App.Files);
  if (App.Undo.NewProjOpened) {
    App.Undo.NewProjOpened = false;
    App.ProjChange = false;
  }
}

}  // namespace qv
