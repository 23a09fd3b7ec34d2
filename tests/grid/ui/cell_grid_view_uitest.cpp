// The grid widget: cells found by position, clicks reaching the cell handlers, the painted
// colour of every mark, tooltips, and repaints limited to one cell.
#include <QHelpEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <mutex>
#include <thread>

#include "edit/edit_bracket.h"
#include "grid/cell_handlers.h"
#include "grid/cell_math.h"
#include "grid/position_row.h"
#include "grid/ui/cell_grid_view.h"
#include "song/song_lock.h"

using namespace qv;

namespace {

// Records the region of every paint it gets.
class TRecordingView : public TCellGridView {
 public:
  using TCellGridView::TCellGridView;
  // Adds up across paints until a test clears it, so a test must empty it just before the update
  // it wants to measure.
  QRegion painted;

 protected:
  void paintEvent(QPaintEvent* e) override {
    // Noted before the base class paints, and the event is still passed on, so the view draws as
    // usual.
    painted += e->region();
    TCellGridView::paintEvent(e);
  }
};

QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

}  // namespace

// Qt Test runs each private slot as one test on this single object. The views are locals of the
// slots and read the project and row kept here, so a change to the model shows at the next paint
// without handing the view anything new.
class CellGridViewTest : public QObject {
  Q_OBJECT

 private:
  TProject project;
  TAppState app;
  TPositionRow row;
  TNullEditBracket bracket;

  // Wires the view the way the main window does: handler, then a repaint of the cell.
  void Wire(TCellGridView& view) {
    // The view is also the context object, so the connection ends with it and the lambda's
    // reference to the view cannot outlive it.
    connect(&view, &TCellGridView::CellClicked, &view, [this, &view](int m) {
      CellClick(project, app, bracket, m);
      view.UpdateCell(m);
    });
    connect(&view, &TCellGridView::CellDoubleClicked, &view, [this, &view](int m) {
      CellDblClick(project, bracket, m);
      view.UpdateCell(m);
    });
  }

 private slots:
  // Qt Test calls this by its name before each test function. Without it, cells and flags changed
  // by one test would carry over into the next.
  void init() {
    project = TProject();
    app = TAppState();
    row.ResetPlayedBox();
  }

  void everyCellIsFoundAtItsOwnRectangle() {
    TCellGridView view(project, row);
    QRegion seen;
    for (int m = 0; m < kCells; ++m) {
      const QRect r = view.cellRect(m);
      QVERIFY(view.rect().contains(r));
      // Every rectangle is checked against all earlier ones, so an overlap is reported with the
      // index of the later cell.
      QVERIFY2(!seen.intersects(r), qPrintable(QString::number(m)));
      seen += r;
      QCOMPARE(view.cellAt(r.center()), m);
      QCOMPARE(view.cellAt(r.topLeft()), m);
      // QRect::bottomRight is the last pixel inside the rectangle, not one past it, so this checks
      // that the far corner still belongs to the cell.
      QCOMPARE(view.cellAt(r.bottomRight()), m);
    }
    // Box 1, track 1: four groups of four cells, 2 pixels between groups; boxes 234 apart.
    QCOMPARE(view.cellRect(1).left() - view.cellRect(0).left(), 14);
    // Cell 4 opens the second group: 14 pixels of cell width plus the gap of 2.
    QCOMPARE(view.cellRect(4).left() - view.cellRect(3).left(), 16);
    // A box is 16 * 14 + 3 * 2 = 230 pixels wide, which leaves 4 pixels before the next box.
    QCOMPARE(view.cellRect(192).left() - view.cellRect(0).left(), 234);
    QCOMPARE(view.cellRect(0).size(), QSize(14, 20));
    QCOMPARE(view.cellRect(16).top() - view.cellRect(0).top(), TCellGridView::kRowH);
    // The gap between groups, the position row and the margins hold no cell.
    QCOMPARE(view.cellAt(QPoint(view.cellRect(3).right() + 1, view.cellRect(3).center().y())), -1);
    QCOMPARE(view.cellAt(view.stepRect(0).center()), -1);
    QCOMPARE(view.cellAt(QPoint(0, 0)), -1);
    // An index outside 0 to 1535 gives an empty rectangle, so a caller can pass one without
    // checking it first.
    QVERIFY(view.cellRect(-1).isEmpty());
    QVERIFY(view.cellRect(1536).isEmpty());
    // Indicators stand above the cells of their step.
    QCOMPARE(view.stepRect(StepItem(3, 7)).left(), view.cellRect(CellIndex(3, 1, 7)).left());
    QCOMPARE(view.stepRect(0).size(), QSize(14, 16));
    QVERIFY(view.stepRect(128).isEmpty());
  }

  void clickByPositionEditsTheModel() {
    TCellGridView view(project, row);
    Wire(view);
    view.show();
    // The clicks below go to the window handle, which exists only once the widget has a native
    // window. The view is a top-level widget, so its own coordinates are also the window's.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicks(&view, &TCellGridView::CellClicked);
    QSignalSpy doubles(&view, &TCellGridView::CellDoubleClicked);

    const int beat = CellIndex(5, 9, 11);  // e139
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, view.cellRect(beat).center());
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), beat);
    QCOMPARE(project.Grid[beat].Color, clBeat);
    QVERIFY(app.ProjChange);
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, view.cellRect(beat).center());
    QCOMPARE(project.Grid[beat].Color, clStop);

    // A double-click: its first half toggles, its second clears, its last release does nothing.
    const int note = CellIndex(2, 1, 1);
    project.Grid[note] = TCell{clNote, "60", "C4"};
    clicks.clear();
    QTest::mouseDClick(view.windowHandle(), Qt::LeftButton, {}, view.cellRect(note).center());
    QCOMPARE(clicks.count(), 1);
    // This spy was never cleared, so a count of 1 also shows that the two single clicks on the
    // beat cell were not taken for a double-click.
    QCOMPARE(doubles.count(), 1);
    QCOMPARE(doubles.at(0).at(0).toInt(), note);
    // The first half turned clNote into clStop, and the second set the background of odd track 1
    // and dropped the caption.
    QCOMPARE(project.Grid[note].Color, clEmptyOdd);
    QVERIFY(project.Grid[note].Caption.empty());

    // Press on one cell, release on another: no click.
    clicks.clear();
    QTest::mousePress(view.windowHandle(), Qt::LeftButton, {}, view.cellRect(0).center());
    QTest::mouseRelease(view.windowHandle(), Qt::LeftButton, {}, view.cellRect(1).center());
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(project.Grid[0].Color, clEmptyOdd);
  }

  // The keyboard walks a cursor over the cells and acts on it through the mouse's own signals,
  // so its edits are the handlers' own.
  void keysWalkTheCursorAndActAsClicks() {
    TCellGridView view(project, row);
    Wire(view);
    // StrongFocus lets both Tab and a click give the grid the focus, which the keys depend on.
    QCOMPARE(view.focusPolicy(), Qt::StrongFocus);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy clicks(&view, &TCellGridView::CellClicked);
    QSignalSpy doubles(&view, &TCellGridView::CellDoubleClicked);
    struct Step {
      Qt::Key key;
      int times, cursor;
    };
    // The cursor starts at the first cell. Left and Right keep the track and cross box borders: 16
    // steps right from step 1 of box 1 is step 1 of box 2, index 192 and not 16. Up and Down keep
    // the step, Home and End go to the first and last step of the same track, and the cursor stops
    // at every edge instead of wrapping.
    const Step walk[] = {{Qt::Key_Left, 1, CellIndex(1, 1, 1)},    {Qt::Key_Up, 1, CellIndex(1, 1, 1)},
                         {Qt::Key_Right, 16, CellIndex(2, 1, 1)},  {Qt::Key_Down, 11, CellIndex(2, 12, 1)},
                         {Qt::Key_Down, 1, CellIndex(2, 12, 1)},   {Qt::Key_End, 1, CellIndex(8, 12, 16)},
                         {Qt::Key_Right, 1, CellIndex(8, 12, 16)}, {Qt::Key_Home, 1, CellIndex(1, 12, 1)},
                         {Qt::Key_Left, 1, CellIndex(1, 12, 1)},   {Qt::Key_Right, 4, CellIndex(1, 12, 5)}};
    for (const Step& step : walk) {
      for (int i = 0; i < step.times; ++i) QTest::keyClick(&view, step.key);
      QVERIFY2(view.CursorCell() == step.cursor,
               qPrintable(QString("key %1 to %2").arg(step.key).arg(step.cursor)));
    }
    // Moving the cursor must not edit: no click may have been sent during the whole walk.
    QCOMPARE(clicks.count(), 0);

    const int beat = CellIndex(1, 12, 5);
    QTest::keyClick(&view, Qt::Key_Space);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toInt(), beat);
    QCOMPARE(project.Grid[beat].Color, clBeat);
    QVERIFY(app.ProjChange);
    QTest::keyClick(&view, Qt::Key_Space, Qt::ControlModifier);  // not a click
    QCOMPARE(clicks.count(), 1);
    // Delete sends only the double-click signal. A mouse double-click sends a click first, so the
    // click count checked below stays at 1 here.
    QTest::keyClick(&view, Qt::Key_Delete);
    QCOMPARE(doubles.count(), 1);
    QCOMPARE(doubles.at(0).at(0).toInt(), beat);
    QCOMPARE(project.Grid[beat].Color, clEmptyEven);
    QCOMPARE(clicks.count(), 1);

    // The mouse takes the cursor along, so the keys go on from the clicked cell.
    const int note = CellIndex(4, 2, 9);
    QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, view.cellRect(note).center());
    QCOMPARE(view.CursorCell(), note);
    QCOMPARE(project.Grid[note].Color, clSelected);
    QTest::keyClick(&view, Qt::Key_Up);
    QCOMPARE(view.CursorCell(), CellIndex(4, 1, 9));
  }

  // The cursor shows only while the grid has the focus, as a dark frame inside its cell.
  void theCursorIsDrawnWhileFocused() {
    TCellGridView view(project, row);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect r = view.cellRect(0);
    // One pixel in from the corner lies on the frame, while the centre checked below lies clear of
    // it and keeps the cell's own colour.
    const QPoint frame = r.topLeft() + QPoint(1, 1);
    // A widget holds the keyboard focus only in an active window, and activation arrives later
    // through the event loop, hence the polling check.
    view.activateWindow();
    view.setFocus();
    QTRY_VERIFY(view.hasFocus());
    QCOMPARE(view.grab().toImage().pixelColor(frame), Rgb(0, 0, 0));
    QCOMPARE(view.grab().toImage().pixelColor(r.center()), Rgb(0xC0, 0xDC, 0xC0));
    view.clearFocus();
    QTRY_VERIFY(!view.hasFocus());
    QCOMPARE(view.grab().toImage().pixelColor(frame), Rgb(0xC0, 0xDC, 0xC0));
  }

  void eachMarkPaintsItsColour() {
    struct Case {
      int masknr;
      TColor color;
      QColor rgb;
    };
    // Stop appears on a beat track and on a note track, since it must look the same on both. The
    // two Empty rows cover the backgrounds of odd and even tracks.
    const Case cases[] = {
        {CellIndex(1, 1, 1), clEmptyOdd, Rgb(0xC0, 0xDC, 0xC0)},
        {CellIndex(1, 2, 1), clEmptyEven, Rgb(0xD5, 0xE0, 0xE3)},
        {CellIndex(2, 3, 5), clSelected, Rgb(255, 255, 0)},
        {CellIndex(3, 4, 9), clNote, Rgb(0, 255, 0)},
        {CellIndex(4, 5, 13), clBeat, Rgb(0, 255, 255)},
        {CellIndex(8, 12, 16), clStop, Rgb(0xA6, 0xCA, 0xF0)},
        {CellIndex(6, 1, 2), clStop, Rgb(0xA6, 0xCA, 0xF0)},
    };
    for (const Case& c : cases) project.Grid[c.masknr].Color = c.color;
    row.SetSeqColor(StepItem(2, 3), clStepCurrent);
    TCellGridView view(project, row);
    // grab renders the widget without showing it. Widget positions are then used directly as image
    // positions, which holds at a device pixel ratio of 1.
    const QImage image = view.grab().toImage();
    for (const Case& c : cases) {
      QCOMPARE(image.pixelColor(view.cellRect(c.masknr).center()), c.rgb);
    }
    QCOMPARE(image.pixelColor(view.stepRect(StepItem(2, 3)).center()), Rgb(255, 0, 0));
    // The step next to the current one must still have the idle colour, so the red is limited to a
    // single indicator.
    QCOMPARE(image.pixelColor(view.stepRect(StepItem(2, 4)).center()), Rgb(0xAE, 0xD7, 0xFF));
    QCOMPARE(image.pixelColor(QPoint(1, 1)), Rgb(0xD5, 0xE0, 0xE3));  // the strip behind them
  }

  void noteCellShowsItsNameAsTooltip() {
    const int note = CellIndex(3, 2, 4);
    project.Grid[note] = TCell{clNote, "61", "C4# / D4b"};
    project.Grid[CellIndex(3, 6, 4)].Color = clBeat;
    TCellGridView view(project, row);
    QCOMPARE(view.toolTipAt(view.cellRect(note).center()), QString("C4# / D4b"));
    // A beat cell has a mark but no hint, and the cell after the note has neither, so both give an
    // empty text.
    QVERIFY(view.toolTipAt(view.cellRect(CellIndex(3, 6, 4)).center()).isEmpty());
    QVERIFY(view.toolTipAt(view.cellRect(CellIndex(3, 2, 5)).center()).isEmpty());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint at = view.cellRect(note).center();
    // Sending the event directly avoids waiting for the hover delay. It needs the position twice,
    // in widget and in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, at, view.mapToGlobal(at));
    QCoreApplication::sendEvent(&view, &help);
    QTRY_COMPARE(QToolTip::text(), QString("C4# / D4b"));
    // The tip is a window of its own, so it is hidden here and not left standing for the next
    // test.
    QToolTip::hideText();
  }

  void updateCellRepaintsOnlyThatCell() {
    TRecordingView view(project, row);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!view.painted.isEmpty());
    // The first exposure can bring more than one paint. The pause lets late ones arrive before the
    // region is cleared, or they would be counted as part of the cell's repaint.
    QTest::qWait(50);
    view.painted = QRegion();

    // Posted from another thread, as the step engine does.
    const int m = CellIndex(7, 10, 6);
    {
      // The lock covers only the write to the model and is released before the repaint is
      // requested.
      std::lock_guard lock(SongLock());
      project.Grid[m].Color = clBeat;
    }
    // The call is queued to the thread the view lives in, because widgets may be touched only
    // there. It is made by name, so UpdateCell has to stay known to Qt's meta-object system.
    // Joining does not run it: that happens when the polling check below turns the event loop.
    std::thread engine(
        [&view, m] { QMetaObject::invokeMethod(&view, "UpdateCell", Qt::QueuedConnection, Q_ARG(int, m)); });
    engine.join();
    QTRY_VERIFY(!view.painted.isEmpty());
    QCOMPARE(view.painted, QRegion(view.cellRect(m)));
    // The grabbed image starts at the cell's own corner, so (7, 10) is the middle of its 14 by 20
    // pixels.
    QCOMPARE(view.grab(view.cellRect(m)).toImage().pixelColor(7, 10), Rgb(0, 255, 255));

    view.painted = QRegion();
    // init left the row idle, so only step 127 changes. With another step lit, its indicator would
    // be in the set as well and the painted region would be larger.
    const TStepSet changed = row.ShowPlayedStep(StepItem(8, 16));
    view.UpdateSteps(changed);
    QTRY_VERIFY(!view.painted.isEmpty());
    QCOMPARE(view.painted, QRegion(view.stepRect(127)));
  }
};

// Supplies main with an application object and runs the slots. The moc output is included after it
// because a class with Q_OBJECT defined in a source file has no header for moc to process.
QTEST_MAIN(CellGridViewTest)
#include "cell_grid_view_uitest.moc"
