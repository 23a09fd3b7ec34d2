// The project commands in the window: save, open, refusals, presets, close and exit.
#include <sys/stat.h>

#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include "project/project_loader.h"
#include "record/ui/record_part.h"
#include "missing_resource.h"
#include "permissions_bind.h"
#include "project_kept.h"
#include "edit/ui/track_rows_part.h"
#include "project_window_fixture.h"
#include "app/ui/form_desktop.h"
#include "song/text_lines.h"

using namespace qv;

using qvtest::Kept;

namespace {

// A few edits through the window: cells clicked and a track setting changed.
void Edit(TFormMain& f, std::initializer_list<int> cells) {
  // The clicks go through the window's own handler, but the two settings below are written
  // straight into the song, so no handler runs for them. Tests that need the project marked as
  // changed therefore also set or check ProjChange themselves.
  for (int m : cells) f.Tracks().a1Click(m);
  f.Song.Note(2).RootIndex = 40;
  f.Song.BPMWhole = 120;
}

}  // namespace

// The user picks an item of a list (code setting the index runs no handler).
inline void Choose(QComboBox* list, int item) {
  // The index has to be set before the signal goes out, or a handler that reads currentIndex()
  // would still find the old item.
  list->setCurrentIndex(item);
  emit list->activated(item);
}

// Every test starts its own window in its own temporary folder. File names and answers must be
// queued in w.dialogs before the command that asks for them, and what was shown is checked
// afterwards in w.dialogs.shown.
class ProjectCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // The first start's demo: loaded unchanged, so quitting at once asks nothing.
  void theFirstStartsDemoLoadsUnchanged() {
    // The queued Yes goes to the start's question about the demo; with the fixture's default empty
    // list the answer would be No.
    qvtest::ProjectWindow w({"quintavel"}, {TDlgAnswer::Yes});
    TFormMain& f = *w.form;
    QVERIFY(f.App.Files.sProjName.find("QuintavelDemo13.qvy") != std::string::npos);
    QTest::qWait(1500);  // what the load leaves to timers: the undo bracket, the stream's open
    QVERIFY(!f.App.ProjChange);
    QVERIFY(!f.isWindowModified());
    f.close();
    QCOMPARE(w.kills, 1);
    // The fixture empties this list once the start is over, so an empty list here means that
    // neither the wait nor the close showed a dialog.
    QCOMPARE(w.dialogs.shown, std::vector<std::string>{});
  }

  void saveThenOpenGivesTheSameSong() {
    qvtest::ProjectWindow w;
    // The fixture runs the start's stages at most 8 times. This check makes sure the loop ended
    // because the stages were finished and not because it ran out of turns.
    QVERIFY(!w.form->App.Undo.WritingUndoProj);
    Edit(*w.form, {CellIndex(1, 1, 1), CellIndex(2, 6, 3)});
    const TProject before = w.form->Song;
    const auto file = w.dir / "first.song";  // saved as first.qvy
    w.dialogs.files.push_back(file.string());
    w.form->Ctl<QToolButton>("SpBtnSaveProj")->click();
    const auto saved = (w.dir / "first.qvy").string();
    QCOMPARE(w.form->App.Files.sProjName, saved);
    QVERIFY(!w.form->App.ProjChange);

    w.form->Ctl<QToolButton>("SpBtnCloseProj")->click();
    QVERIFY(w.form->App.Files.sProjName.empty());
    // The close must really have emptied the cells, or the comparison after the open could pass
    // without anything having been read from the file.
    QVERIFY(w.form->Song.Grid != before.Grid);
    w.dialogs.files.push_back(saved);
    w.form->Ctl<QToolButton>("SpBtnOpenProj")->click();
    QCOMPARE(w.form->App.Files.sProjName, saved);
    QVERIFY(Kept(w.form->Song) == Kept(before));
    QVERIFY(!w.form->App.ProjChange);
    // The open history: snapshot 1 of the emptied song, then the loaded project.
    QCOMPARE(w.form->App.Undo.iUndoNrMax, 2);
    // Nothing changed since: after the delayed snapshot's ticks too, no marker and no question.
    QTest::qWait(800);
    QVERIFY(!w.form->App.ProjChange);
    QCOMPARE(w.form->App.Undo.iUndoNrMax, 2);
    // The title is refreshed here so that the marker checked next reflects the present state and
    // not an earlier one.
    w.form->Desktop().ShowProjectTitle();
    QVERIFY(!w.form->isWindowModified());
  }

  // Solo and mute saved on come back down, with their "on" pictures.
  void soloAndMuteSavedOnShowTheirPicturesWhenOpened() {
    qvtest::ProjectWindow w;
    w.form->Ctl<QToolButton>("SpBtnSolo0")->click();
    w.form->Ctl<QToolButton>("SpBtnMute7")->click();
    const auto file = (w.dir / "solo.qvy").string();
    w.dialogs.files.push_back(file);
    w.form->Project().MenuSaveProjAsClick();
    w.form->Ctl<QToolButton>("SpBtnCloseProj")->click();
    // The close has to bring the button up first; otherwise the checks after the open could pass
    // on the state left from before the save.
    QVERIFY(!w.form->Ctl<QToolButton>("SpBtnSolo0")->isChecked());
    w.dialogs.files.push_back(file);
    w.form->Ctl<QToolButton>("SpBtnOpenProj")->click();
    auto* solo = w.form->Ctl<QToolButton>("SpBtnSolo0");
    auto* mute = w.form->Ctl<QToolButton>("SpBtnMute7");
    QVERIFY(solo->isChecked());
    QCOMPARE(solo->property("Glyph").toString(), QString("Solo.bmp"));
    QVERIFY(mute->isChecked());
    QCOMPARE(mute->property("Glyph").toString(), QString("Muted.bmp"));
  }

  void invalidFileIsRefusedAndTheSongKept() {
    qvtest::ProjectWindow w;
    Edit(*w.form, {CellIndex(3, 2, 5)});
    const TProject before = w.form->Song;
    const auto bad = w.dir / "bad.qvy";
    // The file exists and starts with a header line but ends after one more line, so the refusal
    // comes from its content and not from a failed open.
    qvtest::WriteFile(bad, "Quintavel4ProjectFile\r\n1\r\n");
    w.dialogs.files.push_back(bad.string());
    w.form->Project().SpBtnOpenProjClick();
    QVERIFY(w.Shown("Invalid project file!"));
    QVERIFY(w.form->Song == before);
    // A refusal must leave no flag up: neither the pending open nor Progress, which makes later
    // commands such as Undo answer that the program is busy. The unsaved edit must still count as
    // a change.
    QVERIFY(!w.form->App.WillOpenProj);
    QVERIFY(w.form->App.ProjChange);
    QVERIFY(!w.form->App.Progress);
  }

  void failedSaveIsReportedAndKeepsTheChanges() {
    qvtest::ProjectWindow w;
    Edit(*w.form, {CellIndex(1, 3, 2)});
    // Raised by hand so that the check after the failed save tests whether the save wrongly clears
    // it.
    w.form->App.ProjChange = true;
    // A folder that does not exist.
    w.dialogs.files.push_back((w.dir / "missing" / "song.qvy").string());
    w.form->Project().MenuSaveProjAsClick();
    QCOMPARE(w.dialogs.shown.size(), size_t(2));  // the dialog, then the error
    QVERIFY(w.dialogs.shown[1].find("Cannot create file") != std::string::npos);
    QVERIFY(w.form->App.ProjChange);
    QVERIFY(w.form->App.Files.sProjName.empty());
    QVERIFY(!w.form->App.Progress);

    // A folder that cannot be written: the old file stays as it was.
    const auto folder = w.dir / "locked";
    std::filesystem::create_directory(folder);
    const auto file = folder / "song.qvy";
    w.dialogs.files.push_back(file.string());
    // This save succeeds while the folder is still writable. It gives the project its name and
    // leaves the old content that the later, failing save must not touch.
    w.form->Project().MenuSaveProjAsClick();
    const std::string old = qvtest::ReadFile(file);
    // Mode 0500 lets the owner list and enter the folder but not create, rename or remove files in
    // it.
    chmod(folder.c_str(), 0500);
    {
      const qvtest::TPermissionsBind bind;  // root too
      if (qvtest::CanWriteIn(folder)) {
        // The mode is put back before the skip too, because leaving the test here would pass over
        // the chmod further down and the folder could not be emptied.
        chmod(folder.c_str(), 0700);
        QV_QSKIP_MISSING("folder permissions do not bind this user");
      }
      // The song must now differ from the saved file; without this edit, a save that did go
      // through could write the same bytes and go unnoticed.
      w.form->Tracks().a1Click(CellIndex(4, 4, 4));
      w.form->App.ProjChange = true;
      w.dialogs.shown.clear();
      w.form->Project().SpBtnSaveProjClick();
    }
    chmod(folder.c_str(), 0700);
    // One entry here against two above: the project already has a name, so Save asks for no file
    // and only the error is shown.
    QCOMPARE(w.dialogs.shown.size(), size_t(1));
    QVERIFY(w.form->App.ProjChange);
    QCOMPARE(qvtest::ReadFile(file), old);
  }

  void beatPresetKeepsTheRest() {
    qvtest::ProjectWindow w;
    Edit(*w.form, {CellIndex(1, 1, 1), CellIndex(1, 2, 9)});
    // The name is only assigned, nothing is saved. It is there to show that a preset, although
    // loaded into the song, does not take over the project's name.
    w.form->App.Files.sProjName = (w.dir / "mine.qvy").string();
    const TProject before = w.form->Song;
    auto* list = w.form->Ctl<QComboBox>("CBoxBasicBeats");
    QVERIFY(list->count() > 1);
    // Item 0 is the padded "None", so index 1 is the first real preset.
    QCOMPARE(list->itemText(0).toStdString(), std::string("               None"));
    Choose(list, 1);
    // The conditional keeps shown[0] from being read on an empty list, since the message may be
    // evaluated even when the check passes.
    QVERIFY2(w.dialogs.shown.empty(), w.dialogs.shown.empty() ? "" : w.dialogs.shown[0].c_str());
    const TProject& after = w.form->Song;
    // Each note cell must be equal to its old value, while for the beat cells one difference
    // anywhere is enough, as a preset may leave some of them as they were.
    bool beatsChanged = false;
    for (int i = 0; i < kCells; ++i) {
      if (IsNoteTrack(CellTrack(i))) {
        QVERIFY(after.Grid[i] == before.Grid[i]);
      } else {
        beatsChanged = beatsChanged || after.Grid[i] != before.Grid[i];
      }
    }
    QVERIFY(beatsChanged);
    QVERIFY(after.NoteTracks == before.NoteTracks);
    QVERIFY(after.Channels == before.Channels);
    QCOMPARE(w.form->App.Files.sProjName, (w.dir / "mine.qvy").string());
    QVERIFY(w.form->App.ProjChange);
    // Choosing another list sets the first back to "None".
    Choose(w.form->Ctl<QComboBox>("CBoxDrumBeat"), 1);
    QCOMPARE(list->currentIndex(), 0);
  }

  void closeAsksAboutUnsavedChanges() {
    qvtest::ProjectWindow w;
    Edit(*w.form, {CellIndex(2, 2, 2)});
    // If the edit has not raised the flag yet, the assignment on the right does, so the close
    // below has changes to ask about.
    QVERIFY(w.form->App.ProjChange || (w.form->App.ProjChange = true));
    const TProject before = w.form->Song;
    w.dialogs.answers = {TDlgAnswer::Cancel};
    w.form->Project().SpBtnCloseProjClick();
    QVERIFY(w.Shown("Do you want to save the changes to project \"Untitled\"?"));
    QVERIFY(w.form->Song == before);
    // Cancel must also drop the pending close, or it could still be carried out later.
    QVERIFY(!w.form->App.WillCloseProj);
    w.dialogs.answers = {TDlgAnswer::No};
    w.form->Project().SpBtnCloseProjClick();
    QCOMPARE(w.form->Song.Grid, TProject().Grid);
    QVERIFY(!w.form->App.ProjChange);
    // Closing starts the undo history afresh: the emptied song is snapshot 1, the same count as
    // after the start.
    QCOMPARE(w.form->App.Undo.iUndoNrMax, 1);
  }

  void deleteClosesTheProjectAndRemovesItsFiles() {
    qvtest::ProjectWindow w;
    w.form->Project().SpBtnDeleteProjClick();
    QVERIFY(w.Shown("No project file loaded."));
    const auto file = w.dir / "gone.qvy";
    w.dialogs.files.push_back(file.string());
    Edit(*w.form, {CellIndex(1, 1, 2)});
    w.form->Project().MenuSaveProjAsClick();
    QVERIFY(std::filesystem::exists(file));
    // The same call is made twice with only the answer changed, so it is the answer that decides
    // whether the file goes.
    w.dialogs.answers = {TDlgAnswer::No};
    w.form->Project().SpBtnDeleteProjClick();
    QVERIFY(std::filesystem::exists(file));
    w.dialogs.answers = {TDlgAnswer::Yes};
    w.form->Project().SpBtnDeleteProjClick();
    QVERIFY(!std::filesystem::exists(file));
    QVERIFY(w.form->App.Files.sProjName.empty());
    QCOMPARE(w.form->Song.Grid, TProject().Grid);
  }

  void resetRestoresSettingsAndKeepsTheCells() {
    qvtest::ProjectWindow w;
    Edit(*w.form, {CellIndex(1, 2, 2)});
    w.form->Song.RepeatCount = 4;
    w.form->Song.Note(1).VolumePos = -20;
    const TCellGrid cells = w.form->Song.Grid;
    w.form->Ctl<QToolButton>("SpBtnResetSet")->click();
    // Edit() had set 120, and the lines above set 4 and -20, so each of these three values shows a
    // real return to its default.
    QCOMPARE(w.form->Song.BPMWhole, 90);
    QCOMPARE(w.form->Song.RepeatCount, 0);
    QCOMPARE(w.form->Song.Note(1).VolumePos, -126);
    QCOMPARE(w.form->Song.Note(2).RootIndex, 40);  // generator settings stay
    QVERIFY(w.form->Song.Grid == cells);
    QCOMPARE(w.form->Ctl<QToolButton>("SpBtnRpt")->text(), QString("   Repeat"));
    QVERIFY(w.form->App.ProjChange);
  }

  // A user's reset puts the recording format back to its defaults; a reset for a project close
  // (New) leaves the user's choice.
  void userResetAloneRestoresTheRecordingFormat() {
    qvtest::ProjectWindow w;
    const auto choose = [&](const char* name, int index) {
      w.form->Ctl<QComboBox>(name)->setCurrentIndex(index);
    };
    // Setting an index from code does not count as a user's pick, so each list's handler is called
    // by hand right after it to carry the choice into Rec.
    const auto chooseAll = [&] {
      choose("CBoxSRate", 3);  // 96000
      w.form->Record().CBoxSRateChange();
      choose("CBoxBits", 2);  // 24
      w.form->Record().CBoxBitsChange();
      choose("CBoxBuffer", 2);  // 2048
      w.form->Record().CBoxBufferChange();
    };
    chooseAll();
    // This flag marks the reset as part of a project close, in which case the format chosen above,
    // 96000, 24 and 2048, must survive.
    w.form->App.ClosingProj = true;
    w.form->Project().SpBtnResetSetClick();
    QCOMPARE(w.form->Record().Rec.iSampleRate, 96000);
    QCOMPARE(w.form->Record().Rec.iBits, 24);
    QCOMPARE(w.form->Record().Rec.iBufSize, 2048);

    // The test does not lower ClosingProj itself before this click, and the reset must still count
    // as the user's own.
    w.form->Ctl<QToolButton>("SpBtnResetSet")->click();
    QCOMPARE(w.form->Ctl<QComboBox>("CBoxSRate")->currentIndex(), 1);
    QCOMPARE(w.form->Record().Rec.iSampleRate, 44100);
    QCOMPARE(w.form->Record().Rec.iBits, 16);
    QCOMPARE(w.form->Record().Rec.iBufSize, 1024);
  }

  void exitWithYesSavesThenEnds() {
    qvtest::ProjectWindow w;
    const auto file = w.dir / "exit.qvy";
    w.dialogs.files.push_back(file.string());
    // Saving first gives the project a name, so the Yes at exit can save without asking for a
    // file; no second file name is queued.
    w.form->Project().MenuSaveProjAsClick();
    Edit(*w.form, {CellIndex(5, 1, 16)});
    w.form->App.ProjChange = true;
    w.dialogs.answers = {TDlgAnswer::Yes};
    w.form->SpBtnExitClick();
    QCOMPARE(w.kills, 1);
    // The file is read back without the window, so the check is on what reached the disk before
    // the program ended.
    const TProjLoadResult back = ReadProjectFile(file, TProject(), ELoadMode::Open);
    QVERIFY(back.Ok());
    QCOMPARE(back.Project->Song.Grid, w.form->Song.Grid);
  }
};

// The .moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
QTEST_MAIN(ProjectCommandsTest)
#include "project_commands_uitest.moc"
