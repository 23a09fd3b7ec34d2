// The main window opens with its named controls, runs its start-up stages and closes cleanly.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/stat.h>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "grid/ui/cell_grid_view.h"
#include "app/ui/secondary_windows.h"
#include "platform/folders.h"
#include "project/project_writer.h"
#include "project/prop_file.h"
#include "scripted_dialogs.h"
#include "window_services.h"
#include "temp_dir.h"

using namespace qv;

namespace {

// Closes whatever modal dialog opens next.
void RejectNextModal() {
  // Call this before the step that opens the dialog, since that step does not return while the
  // dialog is open. It is a single shot: it rejects at most one dialog, and does nothing if none
  // is modal after 50 ms.
  QTimer::singleShot(50, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
}

}  // namespace

// Each test builds its own Fixture, so no window, folder or scripted answer passes from one to the
// next. The start-up stages are driven by calling TimerMessTimer directly instead of waiting for
// the timer.
class FormMainTest : public QObject {
  Q_OBJECT

  struct Fixture {
    // The form is declared last and so destroyed first, while the folder, the dialogs and the
    // device list its services refer to still exist.
    qvtest::TempDir dir;
    qvtest::ScriptedDialogs dialogs;
    int kills = 0;
    std::vector<std::string> audio{"Null Output"};
    std::unique_ptr<TFormMain> form;

    void Open(std::vector<std::string> args = {"quintavel"}) {
      TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
      s.Args = std::move(args);
      // The list is read at each call and not copied here, so a test can change audio on the
      // fixture and the window sees the change.
      s.AudioOutputs = [this] { return audio; };
      form = std::make_unique<TFormMain>(std::move(s));
      form->show();
    }
    // The path the window itself uses. A test puts a file here before Open to choose what the
    // start finds, or looks here afterwards for what was saved.
    std::filesystem::path Props() const { return dir / "Quintavel4Properties"; }
  };

private slots:
  void opensWithItsNamedControls() {
    Fixture f;
    f.Open();
    QCOMPARE(f.form->objectName(), QString("FormMain"));
    QCOMPARE(f.form->windowTitle(), QString("Quintavel"));
    const char* names[] = {"PanelMidi", "ScrollBoxSeq", "PanelMainP", "PanelControls", "PanelTest",
                           "SpBtnPlay", "SpBtnPause", "SpBtnStop", "SpBtnExit", "SpBtnAudioShow", "SpBtnAdv",
                           "SpBtnEnlarge", "CBoxPlay", "CBoxMOut", "CBoxGroup", "CBoxMInstr", "SpinEditCh",
                           "TrackBarMVol", "MemoATxt", "TrackBarVol0", "TrackBar10", "SText1", "SText65",
                           "CBoxRoot1", "CBoxRoot4", "CBoxKey2", "SpinSeq12", "SpinDens5", "SpinWidth3",
                           "CBoxDrum12", "PanelCastBtns4", "SpBtnSolo0", "SpBtnMute12", "Key12", "Key108",
                           "PanelTr1", "PanelTr12", "PanelBorder14", "PanelBeats", "SpBtnTest", "SpBtnTest2"};
    // Controls are found by object name at run time, so a renamed one still compiles and shows up
    // only here, with the missing name as the failure text.
    for (const char* name : names) QVERIFY2(f.form->findChild<QObject*>(name) != nullptr, name);
    // The hints the controls carry, and the menu entries by their names.
    const std::pair<const char*, const char*> hints[] = {
        {"SpBtnOpenATxt", "OpenTextFile"},          {"SpBtnDelSelATxt", "DeleteSelectedText"},
        {"SpBtnAddToA", "AddLyricsToAudioFile"},    {"SpBtnRemoveATxt", "RemoveAddedAudioLyrics"},
        {"ColorBoxATxt", "FontColor"},              {"ComboBoxATxt", "FontSize"},
        {"SpBtnOpenVstEff", "OpenVSTPlugin"},       {"SpBtnProp", "ViewAudioProperties"},
        {"SpBtnShow1", "ShowNotesTrack1"},          {"SpBtnShow4", "ShowNotesTrack4"},
        {"TrackBarPlayPos", "Audio position"},      {"SpBtnOpen5", "OpenAudioFile"},
        {"SpBtnClose12", "CloseAudioFile"},         {"TrackBarVol0", "80"},
        {"TrackBarRecVol", "80"}};
    for (auto [name, hint] : hints) {
      auto* w = f.form->findChild<QWidget*>(name);
      QVERIFY2(w, name);
      // The failure text gives the control and the hint it really has. For the volume sliders the
      // expected hint is a number, "80", not a description.
      QVERIFY2(w->toolTip() == hint, (std::string(name) + ": " + w->toolTip().toStdString()).c_str());
    }
    QVERIFY(f.form->Ctl<QToolButton>("SpBtnAddToA")->text() != QString("AddToA"));  // a caption, not its name
    // The audio panel's sliders say what they are.
    const std::pair<const char*, const char*> labels[] = {
        {"LblVol0", "Volume"}, {"LblASync", "Sync"}, {"LblPlayPos", "Position"}, {"LblRecVol", "Record level"}};
    for (auto [name, text] : labels) QCOMPARE(f.form->findChild<QLabel*>(name)->text(), QString(text));
    QVERIFY(f.form->Ctl<QSlider>("TrackBarRecVol")->minimumHeight() >= 80);
    for (const char* menu : {"MenuOpenWFile1", "MenuCloseAFile", "MenuOpenText", "MenuCloseRec", "MenuOpenVST"})
      QVERIFY2(f.form->findChild<QAction*>(menu), menu);
    for (int ch = 1; ch <= 16; ++ch) QVERIFY(f.form->findChild<QToolButton*>(QString("SpBtnCh%1").arg(ch)));
    QCOMPARE(f.form->Ctl<QComboBox>("CBoxRoot1")->currentText(), QString("D4"));
    QCOMPARE(f.form->Ctl<QComboBox>("CBoxRoot4")->currentText(), QString("D1"));
    // The entries count from 35, so this holds only when the first entry, index 0, is selected.
    QCOMPARE(f.form->Ctl<QComboBox>("CBoxDrum5")->currentIndex() + 35, 35);
    QCOMPARE(f.form->Ctl<QSpinBox>("SpinDens2")->value(), -8);
    QVERIFY(!f.form->Ctl<QFrame>("PanelTest")->isVisible());
    QVERIFY(f.form->Ctl<QFrame>("PanelTr1")->isVisible());  // the first resize shows the rows
    QVERIFY(f.form->App.AllWindowsReady());
    const char* shot = std::getenv("QUINTAVEL_SCREENSHOT");
    QTest::qWait(20);
    // A picture is saved only when the environment variable gives a path; the short wait before it
    // lets pending paint events run.
    if (shot) f.form->grab().save(shot);
  }

  // With no properties file in the new folder the window takes this for a first run. One tick then
  // goes through the settings message, the dialog and the demo question, and the timer stops.
  void firstRunAsksForSettingsThenTheDemoThenFinishes() {
    Fixture f;
    // The answer to the demo question, queued before anything can ask it.
    f.dialogs.answers = {TDlgAnswer::No};
    f.Open();
    QVERIFY(f.form->App.ChooseProp);
    QVERIFY(f.form->TimerMess->isActive());
    // Armed before the tick, which stays inside the settings dialog until something closes it.
    RejectNextModal();
    f.form->TimerMessTimer();
    QCOMPARE(f.dialogs.shown.size(), size_t(2));
    QCOMPARE(f.dialogs.shown[0], std::string("Please select audio settings for \"Quintavel\"."));
    QCOMPARE(f.dialogs.shown[1], std::string("Do you want to load the \"SimpleDemo\" project?"));
    QVERIFY(!f.form->TimerMess->isActive());
    QCOMPARE(f.form->App.Undo.iUndoNr, 1);
    QVERIFY(!f.form->App.Undo.WritingUndoProj);
    // Cancelling the settings must not leave a file behind, or the next start would no longer
    // count as a first run.
    QVERIFY2(!std::filesystem::exists(f.Props()), "defaults stay in memory until the first save");
  }

  void closingWritesThePropertiesAndEnds() {
    Fixture f;
    f.Open();
    f.form->Ctl<QSlider>("TrackBarVol3")->setValue(-100);
    f.form->close();
    // kills counts the requests to end the program, so the test can see the end without the
    // process stopping.
    QCOMPARE(f.kills, 1);
    // Moving a volume slider is no change to the project, so closing asks nothing.
    QVERIFY(f.dialogs.shown.empty());
    const auto lines = ReadLines(f.Props());
    QVERIFY(lines.has_value());
    QCOMPARE(int(lines->size()), kPropWrittenLines);
    QCOMPARE((*lines)[0], std::string("Quintavel4PropFile"));
    QCOMPARE((*lines)[115], std::string("-100"));
  }

  void laterRunReadsTheFileAndAsksNothing() {
    Fixture f;
    TPropLines lines = DefaultPropLines();
    lines[24] = "7";
    lines[139] = "12";
    // Must come before Open, because the window has taken its settings from the file by the time
    // Open returns.
    ASSERT_WRITE(f, lines);
    f.Open();
    QVERIFY(!f.form->App.ChooseProp);
    QCOMPARE(f.form->Ctl<QSpinBox>("SpinEditCh")->value(), 7);
    QCOMPARE(f.form->Ctl<QSlider>("TrackBar1")->value(), 12);
    f.form->TimerMessTimer();
    QVERIFY(f.dialogs.shown.empty());
    QVERIFY(!f.form->TimerMess->isActive());
  }

  // A FIFO or a folder where the properties file should be: the program starts on the defaults
  // without the first-run questions, tells once, and leaves the path alone when it closes.
  void unreadablePropertiesAreToldOnceAndLeftAlone() {
    // Both kinds exist but are not regular files, so a check for mere existence would not tell
    // them from a usable file.
    for (const bool fifo : {true, false}) {
      Fixture f;
      if (fifo) {
        QVERIFY(::mkfifo(f.Props().c_str(), 0644) == 0);
      } else {
        std::filesystem::create_directory(f.Props());
      }
      f.Open();  // a FIFO would hang here if it were opened for waiting
      QVERIFY(!f.form->App.ChooseProp);
      f.form->TimerMessTimer();
      QCOMPARE(f.dialogs.shown,
               (std::vector<std::string>{
                   "The properties file could not be read (Not a regular file). Default settings "
                   "are used; the file is left as it is."}));
      QVERIFY(!f.form->TimerMess->isActive());
      f.form->close();
      QCOMPARE(f.kills, 1);
      QCOMPARE(f.dialogs.shown.size(), size_t(1));  // nothing about a failed save
      // The kind of the path is checked, not just that it exists: a save that renamed a new file
      // over the FIFO would leave a regular file there.
      QVERIFY(fifo ? std::filesystem::is_fifo(f.Props()) : std::filesystem::is_directory(f.Props()));
    }
  }

  void unsavedChangesCancelKeepsTheProgramOpen() {
    Fixture f;
    f.Open();
    f.form->Song.Grid[5].Color = clNote;
    // Set by hand, so the question about unsaved changes comes without waiting for the edit to be
    // noticed.
    f.form->App.ProjChange = true;
    f.dialogs.answers = {TDlgAnswer::Cancel};
    f.form->close();
    QCOMPARE(f.kills, 0);
    // Cancel must also take back the intention to close, or the program would go on as if it were
    // ending.
    QVERIFY(!f.form->App.WillCloseApp);
    QCOMPARE(f.dialogs.shown.back(), std::string("Do you want to save the changes to project \"Untitled\"?"));
    QVERIFY2(std::filesystem::exists(f.Props()), "written at every first pass");
    f.dialogs.answers = {TDlgAnswer::No};
    // The second attempt goes through the exit button's handler instead of the window's close.
    // Answered with No, it ends the program, and kills goes from 0 to 1.
    f.form->SpBtnExitClick();
    QCOMPARE(f.kills, 1);
  }

  void noAudioDeviceEndsAtTheFirstTickAndKeepsTheProperties() {
    Fixture f;
    // With a properties file present there are no first-run questions, and the last check can show
    // that ending early does not remove it.
    ASSERT_WRITE(f, DefaultPropLines());
    // Emptied before Open, since the window looks for its play devices while starting. It then
    // stays not ready, and the first tick tells the reason and ends the program.
    f.audio.clear();
    f.Open();
    QVERIFY(!f.form->App.FrmMainReady);
    f.form->TimerMessTimer();
    QCOMPARE(f.kills, 1);
    QCOMPARE(f.dialogs.shown.back(),
             std::string("Audio play device could not be found. Please open the Control Panel and set some play "
                         "device to enabled"));
    QVERIFY(std::filesystem::exists(f.Props()));
  }

  void viewSwitchesToggleBackAndForth() {
    Fixture f;
    f.Open();
    auto* seq = f.form->Ctl<QScrollArea>("ScrollBoxSeq");
    // Taken before the first click, as the measure for both directions: hiding the audio panel
    // gives the scroll area 220 pixels more, showing it again must give back exactly this height.
    const int height = seq->height();
    f.form->Ctl<QToolButton>("SpBtnAudioShow")->click();
    QVERIFY(!f.form->Ctl<QFrame>("PanelMainP")->isVisible());
    QCOMPARE(seq->height(), height + 220);
    // Another button than the one that hid the panel; the two work on the same state.
    f.form->Ctl<QToolButton>("SpBtnAudioShow2")->click();
    QCOMPARE(seq->height(), height);
    QVERIFY(!f.form->Ctl<QWidget>("PanelCastBtns1")->isVisible());
    f.form->Ctl<QToolButton>("SpBtnAdv")->click();
    QVERIFY(f.form->Ctl<QWidget>("PanelCastBtns1")->isVisible());
    QVERIFY(f.form->Ctl<QWidget>("SpinInterval4")->isVisible());
    f.form->Ctl<QToolButton>("SpBtnAdv")->click();
    QVERIFY(!f.form->Ctl<QWidget>("PanelCastBtns1")->isVisible());
    f.form->Ctl<QToolButton>("SpBtnEnlarge")->click();
    QVERIFY(f.form->FormLargeKeys->isVisible());
    // The handler is called directly here, and must hide the window that the click before it
    // opened.
    f.form->SpBtnEnlargeClick();
    QVERIFY(!f.form->FormLargeKeys->isVisible());
  }

  void clickingACellBesideItsTrackEditsTheSongAndArmsUndo() {
    Fixture f;
    f.Open();
    // No start-up stages: on a slow machine the first run's settings dialog (modal) would come
    // before the wait below ends.
    f.form->TimerMess->stop();
    QTest::qWait(20);
    // The cell's middle index, 3, is the track, so its rectangle must lie within the row PanelTr3.
    const int m = CellIndex(2, 3, 5);
    const QRect r = f.form->CellGrid->cellRect(m);
    const QWidget* row = f.form->findChild<QWidget*>("PanelTr3");
    // The grid and the track rows are separate widgets, so nothing but their layout keeps a cell
    // level with its row.
    QVERIFY(r.top() >= row->y() && r.bottom() <= row->y() + row->height());
    QTest::mouseClick(f.form->CellGrid, Qt::LeftButton, {}, r.center());
    QCOMPARE(f.form->Song.Grid[m].Color, clSelected);
    QVERIFY(f.form->Bracket->TimerChanging()->isActive());
    QVERIFY(f.form->App.Undo.WriteUndoProj);
    // The click only starts the timer; the change is marked on the project some ticks later.
    // ProjChange is therefore checked after the wait, not straight after the click.
    QTRY_VERIFY(f.form->Bracket->State().Tag >= 3);
    QVERIFY(f.form->App.ProjChange);
  }

  void startProjectFromTheCommandLine() {
    Fixture f;
    const auto song = f.dir / "Song.QVY";
    TProject saved;
    // A tempo to recognise the project by: finding 133 in the song after the start shows that the
    // file was really loaded.
    saved.BPMWhole = 133;
    QVERIFY(SaveProjectFile(song, saved, TProjDeviceLines{}, TLyricsToSave{}).Ok);
    f.Open({"quintavel", song.string()});
    // After Open the path is only noted. The project itself is opened by the tick below, which
    // also clears WillOpenProj.
    QVERIFY(f.form->App.LoadStartFile);
    QCOMPARE(f.form->App.Files.sStrtFileName, song.string());
    // This folder has no properties file, so the first-run settings dialog can open during the
    // tick and would block it.
    RejectNextModal();
    f.form->TimerMessTimer();
    QVERIFY(!f.form->App.WillOpenProj);
    QCOMPARE(f.form->App.Files.sProjName, song.string());
    QCOMPARE(f.form->Song.BPMWhole, 133);
  }

private:
  // Under plain private and not among the slots, so Qt Test does not run it as a test. When the
  // write fails, QVERIFY leaves only this helper: the test is marked failed, but its remaining
  // lines still run.
  static void ASSERT_WRITE(Fixture& f, const TPropLines& lines) { QVERIFY(WriteLinesAtomic(f.Props(), lines)); }
};

QTEST_MAIN(FormMainTest)
#include "form_main_uitest.moc"
