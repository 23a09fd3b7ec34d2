// Undo and Redo from the buttons and the keys after real edits, and track import.
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include "missing_resource.h"
#include "window/ui/main_bracket.h"
#include "project/project_writer.h"
#include "edit/ui/track_rows_part.h"
#include "project_window_fixture.h"

using namespace qv;

namespace {

// Looks at one track through all boxes and steps, counted from 1, and stops at the first
// difference. Differences in other tracks are ignored, so an import can be checked track by track.
bool SameTrackCells(const TCellGrid& a, const TCellGrid& b, int track) {
  for (int box = 1; box <= kBoxes; ++box)
    for (int step = 1; step <= kSteps; ++step)
      if (!(a.at(box, track, step) == b.at(box, track, step))) return false;
  return true;
}

}  // namespace

// iUndoNrMax is the number of the newest snapshot and iUndoNr the one now shown. Snapshots are
// written a little after an edit, so the tests wait for the count with QTRY_COMPARE before going
// on; without the wait, two edits could end up in one snapshot.
class UndoImportTest : public QObject {
  Q_OBJECT

 private slots:
  // Snapshot 1 is the start, 2 adds cell a and 3 adds cell b. The test walks 3, 2, 1, 2, 3,
  // switching between buttons and keys, and checks the cells on the way.
  void undoAndRedoFromButtonsAndKeys() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    // A fresh window already has snapshot 1, and with nothing before it Undo can only report that.
    QCOMPARE(f.App.Undo.iUndoNrMax, 1);
    f.Project().SpBtnUndoClick();
    QVERIFY(w.Shown("Unable to undo."));
    const int a = CellIndex(1, 1, 1), b = CellIndex(1, 3, 5);
    f.Tracks().a1Click(a);
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 2);
    f.Tracks().a1Click(b);
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 3);
    QCOMPARE(f.Song.Grid[b].Color, TColor(clSelected));

    f.Ctl<QToolButton>("SpBtnUndo")->click();
    QCOMPARE(f.App.Undo.iUndoNr, 2);
    QCOMPARE(f.Song.Grid[a].Color, TColor(clSelected));
    QVERIFY(f.Song.Grid[b].Color != TColor(clSelected));
    QTest::keyClick(&f, Qt::Key_F10);
    QCOMPARE(f.App.Undo.iUndoNr, 1);
    QVERIFY(f.Song.Grid[a].Color != TColor(clSelected));
    QTest::keyClick(&f, Qt::Key_F11);
    QCOMPARE(f.App.Undo.iUndoNr, 2);
    QCOMPARE(f.Song.Grid[a].Color, TColor(clSelected));
    f.Ctl<QToolButton>("SpBtnRedo2")->click();
    QCOMPARE(f.App.Undo.iUndoNr, 3);
    QCOMPARE(f.Song.Grid[b].Color, TColor(clSelected));
    w.dialogs.shown.clear();
    f.Ctl<QToolButton>("SpBtnRedo")->click();
    QVERIFY(w.Shown("Unable to redo."));
    // Moving back and forth changes only iUndoNr; the newest number stays 3.
    QCOMPARE(f.App.Undo.iUndoNrMax, 3);
    // An undo load writes no snapshot of its own.
    QTest::qWait(400);
    QCOMPARE(f.App.Undo.iUndoNrMax, 3);

    // A new edit after an undo goes after the newest snapshot.
    f.Ctl<QToolButton>("SpBtnUndo2")->click();
    // The undo above went from 3 to 2, yet this edit becomes snapshot 4 and does not overwrite 3.
    f.Tracks().a1Click(CellIndex(2, 2, 2));
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 4);
    QCOMPARE(f.App.Undo.iUndoNr, 4);
    // Undo goes by number: from 4 it shows snapshot 3, with cell b selected, although the edit was
    // made on top of snapshot 2.
    f.Project().SpBtnUndoClick();
    QCOMPARE(f.App.Undo.iUndoNr, 3);
    QCOMPARE(f.Song.Grid[b].Color, TColor(clSelected));
  }

  void lyricsEditBeforeUndoIsItsOwnStep() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    auto* memo = f.Ctl<QPlainTextEdit>("MemoATxt");
    f.Tracks().a1Click(CellIndex(1, 2, 2));
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 2);
    memo->setPlainText("first line");
    // Text set from code leaves the document unmodified, so both signs of a user's edit are raised
    // by hand.
    memo->document()->setModified(true);
    f.App.Undo.TextChanged = true;
    f.Project().SpBtnUndoClick();  // the lyrics become snapshot 3, Undo shows snapshot 2
    QCOMPARE(f.App.Undo.iUndoNrMax, 3);
    QCOMPARE(f.App.Undo.iUndoNr, 2);
    // Snapshot 2 was written before the text was entered, so the memo is empty again; the Redo
    // below finds the text only if it was stored before the undo loaded.
    QVERIFY(memo->toPlainText().isEmpty());
    f.Project().SpBtnRedoClick();
    QCOMPARE(memo->toPlainText(), QString("first line"));
  }

  void damagedSnapshotIsRefusedBeforeTheSongCloses() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    f.Tracks().a1Click(CellIndex(1, 4, 4));
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 2);
    const TProject before = f.Song;
    // From snapshot 2, Undo would load number 1, so that is the file to damage.
    qvtest::WriteFile(f.Project().UndoFiles().SnapshotPath(1), "damaged");
    f.Project().SpBtnUndoClick();
    QVERIFY(w.Shown("Invalid project file!"));
    // The song being untouched shows that the snapshot is checked before anything of the current
    // song is given up. The number must stay 2 as well, so that the next edit becomes 3 and the
    // undo after it lands on 2, not on the damaged file.
    QVERIFY(f.Song == before);
    QCOMPARE(f.App.Undo.iUndoNr, 2);
    QVERIFY(!f.App.Undo.LoadUndoProj);
    QVERIFY(!f.App.WillOpenProj);
    // Undo goes on working: the next edit is the next snapshot.
    f.Tracks().a1Click(CellIndex(1, 4, 5));
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 3);
    f.Project().SpBtnUndoClick();
    QCOMPARE(f.App.Undo.iUndoNr, 2);
    QVERIFY(f.Song.Grid == before.Grid);
  }

  void undoWhilePlayingStopsThenLoads() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    f.Tracks().a1Click(CellIndex(1, 1, 3));
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 2);
    f.Transport().SpBtnPlayClick();
    if (!f.Playing()) QV_QSKIP_MISSING("playback does not start here");
    f.Project().SpBtnUndoClick();
    // These checks follow without a wait, so stopping the playback and loading the snapshot must
    // both be finished when the click returns.
    QVERIFY(!f.Playing());
    QCOMPARE(f.App.Undo.iUndoNr, 1);
    QVERIFY(f.Song.Grid[CellIndex(1, 1, 3)].Color != TColor(clSelected));
    QVERIFY(!f.App.WillOpenProj);
    QVERIFY(!f.App.Undo.LoadUndoProj);
  }

  void undoIsRefusedWhileBusyAndWorksAfter() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    f.Tracks().a1Click(CellIndex(1, 2, 3));
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 2);
    // Raised by hand to stand for another task at work. The refused undo must leave nothing
    // pending, which the same call shows by working normally once the flag is down.
    f.App.Progress = true;
    f.Project().SpBtnUndoClick();
    QVERIFY(w.Shown(kBusyMessage));
    QCOMPARE(f.App.Undo.iUndoNr, 2);
    f.App.Progress = false;
    f.Project().SpBtnUndoClick();
    QCOMPARE(f.App.Undo.iUndoNr, 1);
    QVERIFY(!f.App.Undo.LoadUndoProj);
    QVERIFY(!f.App.WillOpenProj);
  }

  void importsEachTrackKindAsOneUndoStep() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    TProject other;
    other.Note(2).RootIndex = 30;
    other.Note(2).Sequence = 4;
    // Channels count from 0 and tracks from 1, so index 1 belongs to note track 2.
    other.Channels[1].Instr = 77;
    // Notes go on steps 1, 4, 7 and so on, and the beats below on 1, 3, 5, so the two imported
    // tracks have patterns that can be told apart.
    for (int step = 1; step <= kSteps; step += 3) {
      TCell& c = other.Grid.at(3, 2, step);
      c.Color = clNote;
      c.Caption = "60";
    }
    other.Beat(7).DrumIndex = 20;
    for (int step = 1; step <= kSteps; step += 2) other.Grid.at(5, 7, step).Color = clBeat;
    const auto file = w.dir / "other.qvy";
    QVERIFY(SaveProjectFile(file, other, TProjDeviceLines{}, TLyricsToSave{}).Ok);
    f.Tracks().a1Click(CellIndex(1, 1, 1));
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 2);
    const TProject before = f.Song;

    w.dialogs.files.push_back(file.string());
    f.Project().BtnImportClick(2);
    QCOMPARE(f.Song.Note(2).RootIndex, 30);
    QCOMPARE(f.Song.Note(2).Sequence, 4);
    QCOMPARE(f.Song.Channels[1].Instr, 77);
    QVERIFY(SameTrackCells(f.Song.Grid, other.Grid, 2));
    // Track 1 was edited here but is empty in the other project, so it would change if the import
    // took more than the track asked for.
    QVERIFY(SameTrackCells(f.Song.Grid, before.Grid, 1));
    QVERIFY(f.App.ProjChange);
    // The wait also keeps the two imports apart: the second must not start before the first has
    // its own snapshot.
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 3);

    w.dialogs.files.push_back((w.dir / "other.txt").string());  // the extension becomes ".qvy"
    f.Project().BtnImportClick(7);
    QCOMPARE(f.Song.Beat(7).DrumIndex, 20);
    QVERIFY(SameTrackCells(f.Song.Grid, other.Grid, 7));
    QVERIFY(SameTrackCells(f.Song.Grid, before.Grid, 8));
    QTRY_COMPARE(f.App.Undo.iUndoNrMax, 4);

    // Two undos lead from 4 to 2, the state before both imports, which holds only if each import
    // made exactly one snapshot.
    f.Project().SpBtnUndoClick();
    f.Project().SpBtnUndoClick();
    QVERIFY(SameTrackCells(f.Song.Grid, before.Grid, 2));
    QCOMPARE(f.Song.Note(2).RootIndex, before.Note(2).RootIndex);
  }

  void importFromAnInvalidFileChangesNothing() {
    qvtest::ProjectWindow w;
    TFormMain& f = *w.form;
    f.Tracks().a1Click(CellIndex(1, 3, 3));
    const TProject before = f.Song;
    const auto bad = w.dir / "bad.qvy";
    qvtest::WriteFile(bad, "Quintavel4ProjectFile\r\nnothing\r\n");
    w.dialogs.files.push_back(bad.string());
    f.Project().BtnImportClick(3);
    QVERIFY(w.Shown("Invalid project file!"));
    QVERIFY(f.Song == before);
    // This file was never written, so the import must give a different message from the one for a
    // damaged file.
    w.dialogs.files.push_back((w.dir / "none.qvy").string());
    f.Project().BtnImportClick(3);
    QVERIFY(w.Shown("Project file not exists!"));
    QVERIFY(f.Song == before);
  }
};

QTEST_MAIN(UndoImportTest)
#include "undo_import_uitest.moc"
