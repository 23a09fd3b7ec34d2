#pragma once
// The cell grid as assistive technology sees it: a table of 12 rows (the tracks) by 128 columns
// (box and step), each cell named by its place and content ("Track 3, box 2, step 5, note C4").
// The view paints all cells itself, so the cells are interfaces of their own, made on demand.
#include <QAccessibleWidget>
#include <QString>
#include <unordered_map>

#include "song/song_types.h"

class QObject;

namespace qv {

class TCellGridView;

// Table row and column of a cell, and back.
int CellRow(int masknr);
int CellColumn(int masknr);
int CellAtRowColumn(int row, int column);  // -1 outside 12 x 128
inline constexpr int kGridColumns = 128;

// What the cell's name says after its place: "empty", "selected", "note C4", "beat", "stop".
QString CellContentName(const TProject& project, int masknr);

class TCellGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit TCellGridAccessible(TCellGridView* view);
  ~TCellGridAccessible() override;

  void* interface_cast(QAccessible::InterfaceType t) override;
  QString text(QAccessible::Text t) const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  // The table.
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override { return {}; }
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  int columnCount() const override { return kGridColumns; }
  int rowCount() const override;
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  TCellGridView* View() const;
  // The interface of one cell, registered with QAccessible on first use and kept till the end.
  QAccessibleInterface* Cell(int masknr) const;

 private:
  mutable std::unordered_map<int, QAccessible::Id> cells_;
};

// The factory that QAccessible asks for every object: the grid's interface for the grid.
QAccessibleInterface* CellGridAccessibleFactory(const QString& classname, QObject* object);

}  // namespace qv
