// The cells beside the track rows: their clicks, box drag-and-drop and their place.
#include <QEvent>
#include <QFrame>
#include <mutex>

#include "window/window_layout.h"
#include "edit/box_clipboard.h"
#include "edit/edit_bracket.h"
#include "edit/ui/track_rows_part.h"
#include "grid/cell_handlers.h"
#include "grid/ui/cell_grid_view.h"
#include "song/song_lock.h"
#include "window/ui/guarded.h"
#include "window/ui/window_context.h"

namespace qv {

TCellGridView* TTrackRowsPart::BuildCells(QWidget* parent, const TPositionRow& positions) {
  cells_ = new TCellGridView(context_.Song(), positions, parent);
  connect(cells_, &TCellGridView::CellClicked, this, &TTrackRowsPart::a1Click);
  connect(cells_, &TCellGridView::CellDoubleClicked, this, &TTrackRowsPart::a1DblClick);
  connect(cells_, &TCellGridView::BoxDragStarted, this, &TTrackRowsPart::GBoxTr1_1DragStart);
  connect(cells_, &TCellGridView::BoxDragOver, this, &TTrackRowsPart::GBoxTr1_1DragOver);
  // The drop is the one signal here that runs its handler through Guarded.
  connect(cells_, &TCellGridView::BoxDropped, this, [this](int track, int box) {
    Guarded(context_.Dialogs(), [&] { GBoxTr1_1DragDrop(track, box); });
  });
  return cells_;
}

bool TTrackRowsPart::eventFilter(QObject* watched, QEvent* event) {
  // Only the rows are watched: no search for the row that moved.
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && cells_) PlaceCellRows();
  return QObject::eventFilter(watched, event);
}

void TTrackRowsPart::PlaceCellRows() {
  // Each track's cells stand beside the track's controls.
  std::array<int, kTracks> tops{};
  int bottom = 0;
  for (int t = 1; t <= kTracks; ++t) {
    const QWidget* panel = panels_[t - 1];
    // Leaves the view's earlier row tops alone instead of passing a half-filled array.
    if (!panel) return;  // the rows are still being made
    // Centres title and cell in the nominal panel height. With a panel height of 60, a title of 10
    // and a cell of 20, the cells would start 15 below the panel's top.
    tops[t - 1] = panel->y() + (kTrackPanelHeight - TCellGridView::kTitleH - TCellGridView::kCellH) / 2;
    // Overwritten on each pass, so it ends as the lower edge of the last track's panel.
    bottom = panel->y() + panel->height();
  }
  cells_->SetRowTops(tops, bottom);
}

void TTrackRowsPart::a1Click(int masknr) {
  CellClick(context_.Song(), context_.App(), context_.Bracket(), masknr);
  cells_->UpdateCell(masknr);
}

void TTrackRowsPart::a1DblClick(int masknr) {
  CellDblClick(context_.Song(), context_.Bracket(), masknr);
  cells_->UpdateCell(masknr);
}

// Fills clipboard_ at the start of the drag, and the drop pastes from it. No edit scope is opened
// until the drop.
void TTrackRowsPart::GBoxTr1_1DragStart(int track, int box) {
  std::lock_guard lock(SongLock());
  CopyParams(clipboard_, context_.Song(), BoxNumber(track, box));
}

// The undo text is saved while the box still hovers, before a drop changes the song.
void TTrackRowsPart::GBoxTr1_1DragOver() { host_.SaveUndoText(); }

void TTrackRowsPart::GBoxTr1_1DragDrop(int track, int box) {
  TEditScope scope(context_.Bracket());
  {
    std::lock_guard lock(SongLock());
    PasteBox(clipboard_, context_.Song(), track, box);
  }
  cells_->UpdateAll();
}

}  // namespace qv
