// What a screen reader meets in the main window: every control it can use has a name a person
// understands, and the cell grid is a table of named cells that the keyboard walks and edits.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMultiMap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QTextEdit>
#include <mutex>

#include "../../project/ui/project_window_fixture.h"
#include "grid/ui/cell_grid_view.h"
#include "project/ui/project_part.h"
#include "song/song_lock.h"

using namespace qv;

namespace {

// The kinds of control a person acts on; labels, panels and meters only show.
bool IsInteractive(QAccessibleInterface* iface) {
  const QObject* o = iface->object();
  if (!o || iface->role() == QAccessible::ScrollBar) return false;
  return qobject_cast<const QAbstractSlider*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
         qobject_cast<const QAbstractButton*>(o) || qobject_cast<const QLineEdit*>(o) ||
         qobject_cast<const QComboBox*>(o) || qobject_cast<const QPlainTextEdit*>(o) ||
         qobject_cast<const QTextEdit*>(o);
}

// Every interface under root, depth first, root included; a table's cells are left to the
// grid's own test.
void Walk(QAccessibleInterface* root, std::vector<QAccessibleInterface*>& out) {
  if (!root || !root->isValid()) return;
  out.push_back(root);
  if (root->tableInterface()) return;
  for (int i = 0; i < root->childCount(); ++i) Walk(root->child(i), out);
}

QString NameOf(QAccessibleInterface* iface) { return iface->text(QAccessible::Name).trimmed(); }

// Controls that do the same thing in two places, under one name.
bool Twins(const QString& a, const QString& b) {
  auto stem = [](QString n) { return n.endsWith('2') ? n.chopped(1) : n; };
  return stem(a) == stem(b);
}

struct TFindings {
  QStringList unnamed;   // "objectName (class): name"
  QStringList sameName;  // "name: objectName, objectName"
  std::vector<QAccessibleInterface*> tables;
  int controls = 0;
};

TFindings WalkWindow(QWidget* window) {
  std::vector<QAccessibleInterface*> all;
  Walk(QAccessible::queryAccessibleInterface(window), all);
  TFindings f;
  QMultiMap<QString, QString> byName;
  for (QAccessibleInterface* iface : all) {
    if (iface->tableInterface() && iface->role() == QAccessible::Table) f.tables.push_back(iface);
    if (!IsInteractive(iface)) continue;
    ++f.controls;
    QObject* o = iface->object();
    const QString name = NameOf(iface);
    if (name.size() <= 1 || name == o->objectName() || name == iface->text(QAccessible::Value).trimmed())
      f.unnamed << QString("%1 (%2): \"%3\"").arg(o->objectName(), o->metaObject()->className(), name);
    else
      byName.insert(name, o->objectName());
  }
  for (const QString& name : byName.uniqueKeys()) {
    const QStringList owners = byName.values(name);
    if (owners.size() > 2 || (owners.size() == 2 && !Twins(owners[0], owners[1])))
      f.sameName << name + ": " + owners.join(", ");
  }
  return f;
}

QAccessibleInterface* GridInterface(TFormMain& form) {
  return QAccessible::queryAccessibleInterface(form.CellGrid);
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  // The main window and the windows it makes, shown or not yet: every control has a name of its
  // own that says what it is, not its objectName, a letter or its value.
  void everyControlOfEveryWindowHasItsOwnName() {
    qvtest::ProjectWindow w;
    int windows = 0, controls = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top != w.form.get() && top->parentWidget() != w.form.get()) continue;
      const TFindings f = WalkWindow(top);
      ++windows;
      controls += f.controls;
      QVERIFY2(f.unnamed.isEmpty(), qPrintable(top->objectName() + " unnamed:\n" + f.unnamed.join('\n')));
      QVERIFY2(f.sameName.isEmpty(),
               qPrintable(top->objectName() + " one name for many:\n" + f.sameName.join('\n')));
    }
    QVERIFY2(windows >= 6, "the main window and its smaller windows");
    QVERIFY2(controls > 200, qPrintable(QString::number(controls)));
    // The families read as a person says them.
    const std::pair<const char*, const char*> names[] = {{"SpBtnSolo3", "Track 3 solo"},
                                                         {"SpBtnMute12", "Track 12 mute"},
                                                         {"SpBtnSolo0", "Audio track solo"},
                                                         {"TrackBarVol0", "Audio track volume"},
                                                         {"TrackBar6", "Equaliser 1 kHz"},
                                                         {"TrackBar1", "Equaliser 31.25 Hz"},
                                                         {"EditBPM", "Tempo"},
                                                         {"SpBtnOpenFile0", "Open audio file"},
                                                         {"SpinDens7", "Track 7 density"},
                                                         {"CBoxRoot2", "Track 2 root note"},
                                                         {"SpBtnOpen5", "Track 5 open wave file"},
                                                         {"TrackBarMVol", "Keyboard volume"}};
    for (auto [object, name] : names) {
      auto* control = w.form->findChild<QWidget*>(object);
      QVERIFY2(control, object);
      QCOMPARE(control->accessibleName(), QString(name));
    }
  }

  // The grid is one table in the window's tree: a row per track, a column per box step, and
  // each cell says where it is and what it holds.
  void theGridIsATableOfNamedCells() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    const TFindings found = WalkWindow(&f);
    QCOMPARE(int(found.tables.size()), 1);
    QAccessibleInterface* grid = found.tables.front();
    QCOMPARE(grid, GridInterface(f));
    QCOMPARE(grid->role(), QAccessible::Table);
    QVERIFY(!grid->text(QAccessible::Name).isEmpty());
    QAccessibleTableInterface* table = grid->tableInterface();
    QCOMPARE(table->rowCount(), 12);
    QCOMPARE(table->columnCount(), 128);
    QCOMPARE(grid->childCount(), 1536);
    QCOMPARE(table->rowDescription(4), QString("Track 5"));
    QCOMPARE(table->columnDescription(16 + 4), QString("Box 2, step 5"));
    {
      std::lock_guard lock(SongLock());
      f.Song.Grid[CellIndex(3, 1, 2)] = TCell{clNote, "60", "C4"};
      f.Song.Grid[CellIndex(3, 1, 3)].Color = clSelected;
      f.Song.Grid[CellIndex(1, 6, 16)].Color = clBeat;
      f.Song.Grid[CellIndex(8, 2, 1)].Color = clStop;
    }
    struct TCase {
      int row, column;
      const char* name;
    } cases[] = {{0, 33, "Track 1, box 3, step 2, note C4"}, {0, 34, "Track 1, box 3, step 3, selected"},
                 {5, 15, "Track 6, box 1, step 16, beat"},   {1, 112, "Track 2, box 8, step 1, stop"},
                 {2, 20, "Track 3, box 2, step 5, empty"},   {11, 127, "Track 12, box 8, step 16, empty"}};
    for (const TCase& c : cases) {
      QAccessibleInterface* cell = table->cellAt(c.row, c.column);
      QVERIFY2(cell, c.name);
      QCOMPARE(cell->role(), QAccessible::Cell);
      QCOMPARE(cell->text(QAccessible::Name), QString(c.name));
      QAccessibleTableCellInterface* place = cell->tableCellInterface();
      QVERIFY(place);
      QCOMPARE(place->rowIndex(), c.row);
      QCOMPARE(place->columnIndex(), c.column);
      QCOMPARE(place->table(), grid);
      QCOMPARE(cell->parent(), grid);
      QCOMPARE(grid->child(grid->indexOfChild(cell)), cell);
      // Where the cell is painted is where assistive technology finds it.
      const QRect r = cell->rect();
      QCOMPARE(grid->childAt(r.center().x(), r.center().y()), cell);
    }
    // Every cell is there, once, under a name of its own.
    QSet<QString> names;
    for (int i = 0; i < grid->childCount(); ++i) names.insert(grid->child(i)->text(QAccessible::Name));
    QCOMPARE(names.size(), 1536);
  }

  // From the keyboard alone: the arrows walk to a cell, Space marks it as a click does, the
  // snapshot is written as after a click, and Undo takes the mark back.
  void aCellMarkedFromTheKeyboardIsUndone() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    TCellGridView* grid = f.CellGrid;
    QCOMPARE(grid->focusPolicy(), Qt::StrongFocus);
    grid->setFocus();
    QCOMPARE(f.App.Undo.iUndoNrMax, 1);
    const int m = CellIndex(2, 3, 5);
    const TColor before = f.Song.Grid[m].Color;
    for (int i = 0; i < 16 + 4; ++i) QTest::keyClick(grid, Qt::Key_Right);
    for (int i = 0; i < 2; ++i) QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->CursorCell(), m);
    QAccessibleInterface* cell = GridInterface(f)->tableInterface()->cellAt(2, 20);
    QCOMPARE(cell->text(QAccessible::Name), QString("Track 3, box 2, step 5, empty"));
    QTest::keyClick(grid, Qt::Key_Space);
    QCOMPARE(f.Song.Grid[m].Color, TColor(clSelected));
    QCOMPARE(cell->text(QAccessible::Name), QString("Track 3, box 2, step 5, selected"));
    QVERIFY(f.App.ProjChange);
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 2);
    f.Project().SpBtnUndoClick();
    QCOMPARE(f.App.Undo.iUndoNr, 1);
    QCOMPARE(f.Song.Grid[m].Color, before);
    QCOMPARE(cell->text(QAccessible::Name), QString("Track 3, box 2, step 5, empty"));

    // The grid area scrolls: the cursor stays in sight as the keys take it down the tracks.
    auto* area = f.findChild<QScrollArea*>("ScrollBoxSeq");
    QVERIFY(area);
    for (int i = 0; i < 9; ++i) QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->CursorCell(), CellIndex(2, 12, 5));
    const QRect seen(grid->mapTo(area->viewport(), grid->cellRect(grid->CursorCell()).topLeft()),
                     grid->cellRect(grid->CursorCell()).size());
    QVERIFY2(area->viewport()->rect().contains(seen), qPrintable(QString("%1,%2 in %3x%4")
                                                                     .arg(seen.x())
                                                                     .arg(seen.y())
                                                                     .arg(area->viewport()->width())
                                                                     .arg(area->viewport()->height())));
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_uitest.moc"
