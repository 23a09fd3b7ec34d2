/*
 * Presents the cell grid to assistive technology as a table with one row per track and one column
 * per step of the song. The table makes a cell's interface when it is first asked for, registers
 * it with Qt and keeps its id for later requests. A cell stores just its table and its index;
 * name, place, state and content are read from the view and the song at each query. Actions on a
 * cell go back through the view, like mouse and key input. Cells point to their table, so the
 * table deletes them when it goes.
 */
#include "grid/ui/cell_grid_accessible.h"

#include <mutex>

#include "grid/cell_marks.h"
#include "grid/ui/cell_grid_view.h"
#include "song/song_lock.h"
#include "window/ui/accessible.h"

namespace qv {

int CellRow(int masknr) { return CellTrack(masknr) - 1; }
// Box 3, step 5 is column 2 * 16 + 4 = 36; CellAtRowColumn turns 36 back into box 36 / 16 + 1 = 3
// and step 36 % 16 + 1 = 5.
int CellColumn(int masknr) { return (CellBox(masknr) - 1) * kSteps + CellStep(masknr) - 1; }
int CellAtRowColumn(int row, int column) {
  // The -1 is no cell index, and Cell answers it with null.
  if (row < 0 || row >= kTracks || column < 0 || column >= kGridColumns) return -1;
  return CellIndex(column / kSteps + 1, row + 1, column % kSteps + 1);
}

QString CellContentName(const TProject& project, int masknr) {
  // Held until the returned text is built, so mark and hint belong to the same state of the cell.
  std::lock_guard lock(SongLock());
  switch (MarkOfCell(project.Grid, masknr)) {
    case CellMark::Selected:
      return QStringLiteral("selected");
    case CellMark::Note:
      return QStringLiteral("note ") + QString::fromStdString(project.Grid[masknr].Hint);
    case CellMark::Beat:
      return QStringLiteral("beat");
    case CellMark::Stop:
      return QStringLiteral("stop");
    case CellMark::Empty:
      break;
  }
  return QStringLiteral("empty");
}

namespace {

// One cell: no object of its own, it reads the view and the song.
class TCellAccessible : public QAccessibleInterface,
                        public QAccessibleTableCellInterface,
                        public QAccessibleActionInterface {
 public:
  TCellAccessible(const TCellGridAccessible* table, int masknr) : table_(table), masknr_(masknr) {}

  // A cell is as valid as its table, which stops being valid when the widget is gone. Methods that
  // use View() test this first.
  bool isValid() const override { return table_->isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return table_->window(); }
  // Qt wants a non-const parent, while the cell is made in the table's const Cell method.
  QAccessibleInterface* parent() const override { return const_cast<TCellGridAccessible*>(table_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::Cell; }
  void setText(QAccessible::Text, const QString&) override {}

  QString text(QAccessible::Text t) const override {
    // Name is the one text a cell has; other kinds come back empty.
    if (t != QAccessible::Name || !isValid()) return {};
    return CellPlaceName(CellTrack(masknr_), CellBox(masknr_), CellStep(masknr_)) + ", " +
           CellContentName(table_->View()->Project(), masknr_);
  }
  QRect rect() const override {
    if (!isValid()) return {};
    const TCellGridView* view = table_->View();
    const QRect r = view->cellRect(masknr_);
    // The view gives the rectangle in its own coordinates and Qt expects screen coordinates, so
    // the corner is mapped and the size kept.
    return QRect(view->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) return s;
    const TCellGridView* view = table_->View();
    s.focusable = true;
    // The cursor cell counts as focused just while the view itself has the focus.
    s.focused = view->hasFocus() && view->CursorCell() == masknr_;
    s.invisible = !view->isVisible();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast matters because the result is a void pointer: each base class has its own address
    // within the object, and a plain this would point to the wrong one.
    if (t == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
    if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // The table cell.
  bool isSelected() const override { return false; }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return CellColumn(masknr_); }
  int rowIndex() const override { return CellRow(masknr_); }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  // Press is the click, Clear the double-click, as from the mouse and the keys.
  QStringList actionNames() const override { return {pressAction(), setFocusAction(), ClearAction()}; }
  void doAction(const QString& name) override {
    if (!isValid()) return;
    TCellGridView* view = table_->View();
    // The second argument tells a double-click from a click.
    if (name == pressAction()) view->ActOnCell(masknr_, false);
    if (name == ClearAction()) view->ActOnCell(masknr_, true);
    if (name == setFocusAction()) {
      // The cursor moves first, so that focusChild already names this cell when the view gains the
      // focus.
      view->MoveCursorTo(masknr_);
      view->setFocus();
    }
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) return {QStringLiteral("Space")};
    if (name == ClearAction()) return {QStringLiteral("Delete")};
    return {};
  }

 private:
  // Shared by the action list, doAction and the key bindings, which compare by name and must agree
  // on it.
  static QString ClearAction() { return QStringLiteral("Clear"); }
  const TCellGridAccessible* table_;
  int masknr_;
};

}  // namespace

TCellGridAccessible::TCellGridAccessible(TCellGridView* view) : QAccessibleWidget(view, QAccessible::Table) {}

TCellGridAccessible::~TCellGridAccessible() {
  // Qt's registry owns the cell interfaces. Left there, they would outlive the table and keep a
  // dangling pointer to it.
  for (auto [masknr, id] : cells_) QAccessible::deleteAccessibleInterface(id);
}

// The constructor accepts no other widget type, so the static cast holds. The result is null once
// the widget is destroyed.
TCellGridView* TCellGridAccessible::View() const { return static_cast<TCellGridView*>(widget()); }

void* TCellGridAccessible::interface_cast(QAccessible::InterfaceType t) {
  if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(t);
}

QString TCellGridAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Name) return QStringLiteral("Cells");
  if (t == QAccessible::Description)
    return QStringLiteral("Arrow keys move between cells, Space clicks a cell, Delete clears it");
  return QAccessibleWidget::text(t);
}

// Asking twice for the same cell gives the same interface, so a client can keep and compare what
// it got. An index outside the grid gives null.
QAccessibleInterface* TCellGridAccessible::Cell(int masknr) const {
  if (!IsCellIndex(masknr)) return nullptr;
  auto it = cells_.find(masknr);
  if (it == cells_.end())
    it = cells_.emplace(masknr, QAccessible::registerAccessibleInterface(new TCellAccessible(this, masknr)))
             .first;
  return QAccessible::accessibleInterface(it->second);
}

int TCellGridAccessible::rowCount() const { return kTracks; }
int TCellGridAccessible::childCount() const { return kTracks * kGridColumns; }

QAccessibleInterface* TCellGridAccessible::child(int index) const {
  // Children are counted along the rows, which is not the order of cell indices: child 128 is row
  // 1, column 0, the first step of track 2. An index of -1 leaves column -1 and one past the end
  // gives row 12; both end in null.
  return Cell(CellAtRowColumn(index / kGridColumns, index % kGridColumns));
}

QAccessibleInterface* TCellGridAccessible::cellAt(int row, int column) const {
  return Cell(CellAtRowColumn(row, column));
}

int TCellGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
  // Asking for the table cell interface is a non-const call in Qt, though nothing is changed here.
  const QAccessibleTableCellInterface* cell =
      child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
  // Null, an interface that is no table cell, or a cell of another table has no index here.
  if (!cell || child->parent() != this) return -1;
  // The reverse of child: row 1, column 3 gives 128 + 3 = 131.
  return cell->rowIndex() * kGridColumns + cell->columnIndex();
}

QAccessibleInterface* TCellGridAccessible::childAt(int x, int y) const {
  // Qt passes screen coordinates, while the view looks up cells in its own.
  return Cell(View()->cellAt(View()->mapFromGlobal(QPoint(x, y))));
}

QAccessibleInterface* TCellGridAccessible::focusChild() const {
  return View()->hasFocus() ? Cell(View()->CursorCell()) : nullptr;
}

QString TCellGridAccessible::columnDescription(int column) const {
  // Column 36 reads "Box 3, step 5".
  return QStringLiteral("Box %1, step %2").arg(column / kSteps + 1).arg(column % kSteps + 1);
}

QString TCellGridAccessible::rowDescription(int row) const { return TrackControlName(row + 1, {}); }

QAccessibleInterface* CellGridAccessibleFactory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<TCellGridView*>(object)) return new TCellGridAccessible(view);
  // Null tells Qt that this factory does not handle the object, so it can try another.
  return nullptr;
}

}  // namespace qv
