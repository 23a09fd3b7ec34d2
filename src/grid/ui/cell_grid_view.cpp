/*
 * Paints the song's cells and step indicators at fixed pixel positions, and turns pointer and key
 * input into cursor moves and signals. The same rectangles serve painting, hit testing, partial
 * repaints and tooltips, so a change of geometry reaches them all through CellX and the row tops.
 * Clicks, Space and Delete meet in ActOnCell, which moves the cursor before it emits. Song data is
 * read under SongLock in short holds, with the painting done after the lock is released. Cell
 * changes and cursor moves are also told to assistive technology.
 */
#include "grid/ui/cell_grid_view.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <array>
#include <bitset>
#include <mutex>

#include "grid/ui/cell_grid_accessible.h"
#include "song/song_lock.h"

namespace qv {

namespace {
const QColor kCellBorder(128, 128, 128);

// Tells assistive technology about one cell of the grid (its child of the same index).
void TellCell(TCellGridView* view, int masknr, QAccessible::Event type) {
  // With no assistive tool active no event is built, so a repaint of many cells stays cheap.
  if (!QAccessible::isActive() || !IsCellIndex(masknr)) return;
  QAccessibleEvent event(view, type);
  // The child index runs along the rows: row 2, column 20 gives 2 * 128 + 20 = 276. It has to
  // agree with the numbering of the accessible table's children, or the wrong cell is announced.
  event.setChild(CellRow(masknr) * kGridColumns + CellColumn(masknr));
  QAccessible::updateAccessibility(&event);
}

// Has to list the same keys as the switch in CursorAfterKey; a key found only here would be used
// up without moving the cursor.
bool IsCursorKey(int key) {
  return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
         key == Qt::Key_Home || key == Qt::Key_End;
}

// The cursor moved by a cursor key: a step along the row (across boxes), a track up or down, the
// row's first or last step; -1 past an edge.
int CursorAfterKey(int masknr, int key) {
  // The moves are made in table rows and columns, not in cell indexes, so a step right from the
  // last step of a box lands in the next box of the same track. Nothing wraps: Left in column 0
  // gives column -1, which is outside the table.
  const int row = CellRow(masknr), column = CellColumn(masknr);
  switch (key) {
    case Qt::Key_Left:
      return CellAtRowColumn(row, column - 1);
    case Qt::Key_Right:
      return CellAtRowColumn(row, column + 1);
    case Qt::Key_Up:
      return CellAtRowColumn(row - 1, column);
    case Qt::Key_Down:
      return CellAtRowColumn(row + 1, column);
    case Qt::Key_Home:
      return CellAtRowColumn(row, 0);
    case Qt::Key_End:
      return CellAtRowColumn(row, kGridColumns - 1);
    default:
      return -1;
  }
}
}

TCellGridView::TCellGridView(const TProject& project, const TPositionRow& positions, QWidget* parent)
    : QWidget(parent), project_(project), positions_(positions) {
  setObjectName("CellGrid");
  // The default rows stand kRowH = 38 apart below the strip: track 1 at 20, track 12 at 438.
  // SetRowTops can replace them later.
  for (int t = 1; t <= kTracks; ++t) rowTops_[t - 1] = kStripH + (t - 1) * kRowH;
  height_ = kStripH + kTracks * kRowH;
  // sizeHint reads height_, so the height has to be set first. By default the grid is 4 + 8 * 234
  // = 1876 wide and 20 + 12 * 38 = 476 high.
  setFixedSize(sizeHint());
  // Without tracking, move events come only while a button is held, which is all that dragging
  // needs.
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  // The static initialiser runs once per process, so further views don't install the factory
  // again.
  static const bool kFactoryInstalled = (QAccessible::installFactory(CellGridAccessibleFactory), true);
  (void)kFactoryInstalled;
}

QColor TCellGridView::ToQColor(TColor color) {
  // Red is in the low byte: 0x00FF8000 becomes red 0, green 128, blue 255.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QSize TCellGridView::sizeHint() const { return QSize(kLeft + kBoxes * kBoxPitch, height_); }

void TCellGridView::SetRowTops(const std::array<int, kTracks>& tops, int height) {
  rowTops_ = tops;
  height_ = height;
  // The new size comes from height_, set just above. The update below is still needed, since rows
  // can move while the height stays the same and then no resize triggers a repaint.
  setFixedSize(sizeHint());
  update();
}

int TCellGridView::CellX(int box, int step) const {
  // Box and step count from 1. The integer division adds one gap per full group of four: box 2,
  // step 6 lies at 4 + 234 + 70 + 2 = 310.
  return kLeft + (box - 1) * kBoxPitch + (step - 1) * kCellW + ((step - 1) / 4) * kGroupGap;
}

QRect TCellGridView::cellRect(int masknr) const {
  // An index out of range gives an empty rectangle, which intersects and contains nothing, so
  // callers can pass it on without a check of their own.
  if (masknr < 0 || masknr >= kCells) return QRect();
  const int box = CellBox(masknr);
  return QRect(CellX(box, CellStep(masknr)), RowTop(CellTrack(masknr)) + kTitleH, kCellW, kCellH);
}

QRect TCellGridView::stepRect(int seqnr) const {
  if (seqnr < 0 || seqnr >= kStepItems) return QRect();
  // Step items count from 0 through all boxes: item 17 is box 2, step 2, at x = 252.
  return QRect(CellX(seqnr / kSteps + 1, seqnr % kSteps + 1), kStepTop, kCellW, kStepH);
}

QRect TCellGridView::boxRect(int track, int box) const {
  if (track < 1 || track > kTracks || box < 1 || box > kBoxes) return QRect();
  return QRect(CellX(box, 1), RowTop(track), kBoxW, kTitleH + kCellH);
}

int TCellGridView::cellAt(const QPoint& pos) const {
  if (pos.x() < kLeft || pos.y() < kStripH) return -1;
  int track = 0;
  // Rows are searched one by one because SetRowTops can place them at uneven distances; the box
  // can be computed, as its pitch is fixed.
  for (int t = 1; t <= kTracks; ++t)
    if (pos.y() >= RowTop(t) && pos.y() < RowTop(t) + kTitleH + kCellH) track = t;
  const int box = (pos.x() - kLeft) / kBoxPitch + 1;
  if (track == 0 || box > kBoxes) return -1;
  // The final test on the rectangle rules out the title band and the gaps: in box 1, step 4 ends
  // before x = 60 and step 5 starts at 62, so 60 and 61 belong to no cell.
  for (int step = 1; step <= kSteps; ++step) {
    const int m = CellIndex(box, track, step);
    if (cellRect(m).contains(pos)) return m;
  }
  return -1;
}

int TCellGridView::boxSurfaceAt(const QPoint& pos) const {
  if (pos.x() < kLeft || pos.y() < kStripH) return -1;
  const int box = (pos.x() - kLeft) / kBoxPitch + 1;
  if (box > kBoxes) return -1;
  // Track and box are packed into one number: box 2, track 3 gives 1 * 12 + 2 = 14. The mouse
  // handlers unpack it with % kTracks + 1 and / kTracks + 1.
  for (int t = 1; t <= kTracks; ++t)
    if (QRect(CellX(box, 1), RowTop(t), kBoxW, kTitleH).contains(pos)) return (box - 1) * kTracks + (t - 1);
  return -1;
}

QString TCellGridView::toolTipAt(const QPoint& pos) const {
  const int m = cellAt(pos);
  if (m < 0 || !IsNoteTrack(CellTrack(m))) return QString();
  // The lock is held until the returned QString has been built from the hint.
  std::lock_guard lock(SongLock());
  return QString::fromStdString(project_.Grid[m].Hint);
}

void TCellGridView::UpdateCell(int masknr) {
  const QRect r = cellRect(masknr);
  if (r.isEmpty()) return;
  update(r);
  TellCell(this, masknr, QAccessible::NameChanged);
}

void TCellGridView::MoveCursorTo(int masknr) {
  // The -1 that CursorAfterKey gives at an edge ends here, leaving the cursor where it was.
  if (!IsCellIndex(masknr) || masknr == cursor_) return;
  const int old = cursor_;
  cursor_ = masknr;
  // Both cells are repainted: the old one to lose the frame, the new one to gain it.
  update(cellRect(old));
  update(cellRect(cursor_));
  // Without focus the move stays unannounced; focusInEvent reports the cursor's cell when focus
  // arrives.
  if (hasFocus()) TellCell(this, cursor_, QAccessible::Focus);
}

void TCellGridView::ScrollToCursor() {
  // The grid scrolls inside the window. (A click's cell is in sight already: no scroll then.)
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
      // ensureVisible wants coordinates of the scrolled widget, not of the grid, which may be
      // nested deeper. The margins keep about two cells and one row in sight around the cursor.
      const QPoint c = mapTo(area->widget(), cellRect(cursor_).center());
      area->ensureVisible(c.x(), c.y(), kCellW * 2, kRowH);
      return;
    }
  }
}

void TCellGridView::ActOnCell(int masknr, bool twice) {
  if (!IsCellIndex(masknr)) return;
  // The cursor moves before the signal leaves, so a directly connected slot already finds this
  // cell in CursorCell().
  MoveCursorTo(masknr);
  if (twice)
    emit CellDoubleClicked(masknr);
  else
    emit CellClicked(masknr);
}

void TCellGridView::keyPressEvent(QKeyEvent* e) {
  const int key = e->key();
  // Combinations with Ctrl, Shift or Alt go to the base class. The keypad flag is let through so
  // that the keypad's arrows work too.
  if (e->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(e);
  if (IsCursorKey(key)) {
    MoveCursorTo(CursorAfterKey(cursor_, key));  // at an edge it stays, and the key is used up
    ScrollToCursor();
  } else if (key == Qt::Key_Space) {
    // A held key acts once, as repeated clicks would keep editing the cell; the repeats are still
    // accepted below. Cursor keys do repeat.
    if (!e->isAutoRepeat()) ActOnCell(cursor_, false);
  } else if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    if (!e->isAutoRepeat()) ActOnCell(cursor_, true);
  } else {
    return QWidget::keyPressEvent(e);
  }
  e->accept();
}

void TCellGridView::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The frame is drawn only with focus, so gaining or losing it has to repaint the cursor's cell.
  update(cellRect(cursor_));
  TellCell(this, cursor_, QAccessible::Focus);
}

void TCellGridView::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  update(cellRect(cursor_));
}

void TCellGridView::UpdateStep(int seqnr) {
  const QRect r = stepRect(seqnr);
  if (!r.isEmpty()) update(r);
}

void TCellGridView::UpdateCells(const std::vector<int>& cells) {
  for (int m : cells) UpdateCell(m);
}

void TCellGridView::UpdateSteps(const TStepSet& steps) {
  for (int s = 0; s < kStepItems; ++s) {
    if (steps.test(s)) UpdateStep(s);
  }
}

bool TCellGridView::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QString tip = toolTipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      // Ignoring the event marks the help request as unanswered, though it counts as handled here.
      e->ignore();
    } else {
      // The tip is bound to the cell's rectangle, so it goes away when the mouse leaves the cell.
      QToolTip::showText(help->globalPos(), tip, this, cellRect(cellAt(help->pos())));
    }
    return true;
  }
  return QWidget::event(e);
}

void TCellGridView::paintEvent(QPaintEvent* e) {
  const QRect dirty = e->rect();
  // Read the colours of the exposed cells in one short hold of the lock, paint after it.
  std::bitset<kCells> exposed;
  std::array<TColor, kCells> colors{};
  // This is the bounding rectangle of the dirty area, so two distant cells updated together also
  // expose those between them.
  for (int m = 0; m < kCells; ++m) exposed[m] = cellRect(m).intersects(dirty);
  {
    std::lock_guard lock(SongLock());
    for (int m = 0; m < kCells; ++m) {
      if (exposed[m]) colors[m] = project_.Grid[m].Color;
    }
  }

  QPainter p(this);
  // The background wipes everything in the dirty rectangle, so each later layer redraws whatever
  // touches it. The order counts: strip before indicators, cells before the cursor's frame.
  p.fillRect(dirty, palette().window());
  const QRect strip(0, 0, width(), kStripH);
  if (strip.intersects(dirty)) p.fillRect(strip, ToQColor(clSeqPosPanel));
  for (int s = 0; s < kStepItems; ++s) {
    const QRect r = stepRect(s);
    if (r.intersects(dirty)) p.fillRect(r, ToQColor(positions_.Color(s)));
  }

  QFont font = p.font();
  font.setPixelSize(10);
  p.setFont(font);
  p.setPen(palette().color(QPalette::WindowText));
  for (int track = 1; track <= kTracks; ++track) {
    for (int box = 1; box <= kBoxes; ++box) {
      const QRect title(CellX(box, 1), RowTop(track), kBoxW, kTitleH);
      if (!title.intersects(dirty)) continue;
      p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("Track%1 SampleBox%2").arg(track).arg(box));
    }
  }

  for (int m = 0; m < kCells; ++m) {
    if (!exposed[m]) continue;
    const QRect r = cellRect(m);
    p.fillRect(r, ToQColor(colors[m]));
    p.setPen(kCellBorder);
    // A one-pixel outline covers one pixel more than the rectangle's width and height; shrunk by
    // 1, it stays within the 14 x 20 cell.
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  // The keyboard's cursor: a frame inside its cell that stands out on every mark's colour.
  if (hasFocus() && cellRect(cursor_).intersects(dirty)) {
    const QRect r = cellRect(cursor_);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 2));
    // The two-pixel black pen covers the cell's outer two pixels, and the white line fits directly
    // inside it.
    p.drawRect(r.adjusted(1, 1, -1, -1));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(r.adjusted(2, 2, -3, -3));
  }
}

void TCellGridView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  pressedCell_ = cellAt(e->position().toPoint());
  // The box surface is looked up only when no cell was hit, so a press starts either a click or a
  // drag.
  const int surface = pressedCell_ < 0 ? boxSurfaceAt(e->position().toPoint()) : -1;
  if (surface >= 0) {
    dragging_ = true;
    setCursor(Qt::DragCopyCursor);
    emit BoxDragStarted(surface % kTracks + 1, surface / kTracks + 1);
  }
}

void TCellGridView::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return QWidget::mouseMoveEvent(e);
  setCursor(boxSurfaceAt(e->position().toPoint()) >= 0 ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
  emit BoxDragOver();
}

void TCellGridView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  const int pressed = pressedCell_;
  // Cleared on every left release, so one press can give one click at most.
  pressedCell_ = -1;
  if (dragging_) {
    dragging_ = false;
    unsetCursor();
    const int target = boxSurfaceAt(e->position().toPoint());
    // A release off every surface ends the drag without a drop signal.
    if (target >= 0) emit BoxDropped(target % kTracks + 1, target / kTracks + 1);
    return;
  }
  if (swallowRelease_) {
    swallowRelease_ = false;
    return;
  }
  // A click is a press and a release on the same cell.
  if (pressed >= 0 && cellAt(e->position().toPoint()) == pressed) ActOnCell(pressed, false);
}

void TCellGridView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(e);
  // Qt delivers press, release, double-click, release: the first pair has already sent its click,
  // and this flag uses up the last release.
  swallowRelease_ = true;
  const int m = cellAt(e->position().toPoint());
  if (m >= 0) ActOnCell(m, true);
}

}  // namespace qv
