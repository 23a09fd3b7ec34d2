// The main window's cell handlers.
#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "grid/cell_handlers.h"
#include "grid/cell_marks.h"
#include "grid/ui/cell_grid_view.h"
#include "song/song_lock.h"

namespace qv {

void TFormMain::a1Click(int masknr) {
  CellClick(Song, App, *Bracket, masknr);
  // The repaint follows the edit because UpdateCell may have the cell's name read at once, and
  // that must be the new content.
  CellGrid->UpdateCell(masknr);
}

void TFormMain::a1DblClick(int masknr) {
  CellDblClick(Song, *Bracket, masknr);
  CellGrid->UpdateCell(masknr);
}

}  // namespace qv
