// The window on the desktop: a session's end keeps unsaved work and says so at the next start,
// the title names the open project, the dialogs start where the user works, F1 opens the guide.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <csignal>
#include <regex>

#include "../../midi/ui/recording_midi_out.h"
#include "app/recovery.h"
#include "app/ui/form_help.h"
#include "app/ui/form_main.h"
#include "app/ui/form_desktop.h"
#include "edit/ui/track_rows_part.h"
#include "platform/folders.h"
#include "platform/signal_pipe.h"
#include "scripted_dialogs.h"
#include "song/text_lines.h"
#include "temp_dir.h"
#include "window_services.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

// Scripted dialogs that also keep the folder each file dialog was started in.
class FolderDialogs : public qvtest::ScriptedDialogs {
 public:
  // One entry for each file dialog, open and save alike, in the order they were asked for; tests
  // compare the whole list, so set-up entries must be cleared first.
  std::vector<std::string> folders;
  // Notes the folder, then leaves the answer to the base class, so the scripted files work as they
  // do without the recording.
  std::string OpenFile(const std::string& title, const std::string& filter,
                       const std::string& folder) override {
    folders.push_back(folder);
    return ScriptedDialogs::OpenFile(title, filter, folder);
  }
  std::string SaveFile(const std::string& title, const std::string& filter,
                       const std::string& start) override {
    folders.push_back(start);
    return ScriptedDialogs::SaveFile(title, filter, start);
  }
};

}  // namespace

// Qt Test runs the private slots one after another, and each builds its own Fixture, so windows,
// dialogs and temporary folders are not shared between tests.
class DesktopTest : public QObject {
  Q_OBJECT

  struct Fixture {
    // The order of these members matters: they are destroyed from last to first, so the form goes
    // while the folder, dialogs, MIDI recorder and counter it was given still exist.
    qvtest::TempDir dir;
    FolderDialogs dialogs;
    qvtest::RecordingMidiOut midi;
    int kills = 0;
    std::unique_ptr<TFormMain> form;

    Fixture() { QVERIFY(SavePropFile(dir / "Quintavel4Properties", DefaultPropLines())); }
    // May be called again after form.reset(): the folder and dialogs stay, so the new window
    // starts on what the last one left behind, as a restart of the program would.
    void Open() {
      TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
      s.Executable = fs::path(QV_PROGRAM_DIR) / "quintavel";  // its program folder: guide, pictures
      // The device number is ignored, so whatever output is asked for, the messages land in the
      // one recorder. The lambda holds this, so the Fixture must stay where it is.
      s.MidiOut = [this](int) -> IMWMIDIOut* { return &midi; };
      form = std::make_unique<TFormMain>(std::move(s));
      form->show();
      // The start-up stages run to their end: the first snapshot is written.
      for (int tick = 0; tick < 10 && form->TimerMess->isActive(); ++tick) form->TimerMessTimer();
    }
    // The answer is queued before the click because the save asks for its file during it. Returns
    // the project name the form holds afterwards, which shows whether the save took that path.
    std::string SaveAs(const fs::path& file) {
      dialogs.files.push_back(file.string());
      form->Project().SpBtnSaveProjClick();
      return form->App.Files.sProjName;
    }
  };

 private slots:
  void sessionEndKeepsUnsavedWorkWithoutAQuestion() {
    Fixture f;
    f.Open();
    f.form->Tracks().a1Click(0);
    f.form->Ctl<QPlainTextEdit>("MemoATxt")->setPlainText("la la la");
    QTRY_VERIFY_WITH_TIMEOUT(f.form->App.ProjChange, 10000);
    // The handler must be in place before the signal is raised: by default SIGTERM would end the
    // test process itself.
    f.form->Desktop().WatchTerminationSignals(InstallTerminationSignals());
    // Both records are emptied here so that what is found below comes from the session's end and
    // not from the start or the edits.
    f.midi.clear();
    f.dialogs.shown.clear();
    raise(SIGTERM);
    // The count is polled because the event loop has to run before the window acts on the signal;
    // it must come to exactly one.
    QTRY_COMPARE_WITH_TIMEOUT(f.kills, 1, 10000);
    // The message is chosen by a condition because front() on an empty list, the passing case,
    // would be undefined.
    QVERIFY2(f.dialogs.shown.empty(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.front().c_str());

    const fs::path recovered = f.form->Desktop().RecoveredProject;
    QCOMPARE(recovered.parent_path(), PublicDir());
    QVERIFY2(std::regex_match(recovered.filename().string(),
                              std::regex(R"(Recovered \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.qvy)")),
             recovered.c_str());
    // The optional is tested before its size is read, since a file that cannot be read has no
    // lines to count.
    const auto project = ReadLines(recovered);
    QVERIFY(project && project->size() == 3032);
    // The text goes next to the project under the same name with another extension, and it holds
    // just the one line typed above.
    QCOMPARE(ReadLines(fs::path(recovered).replace_extension(".txt")),
             std::optional<TLines>(TLines{"la la la"}));
    QVERIFY(fs::exists(f.dir / "Quintavel4Properties"));
    // Channels count from 1 to 16 here; each needs at least one NotesOff since the record was
    // cleared, so that no note is left sounding.
    for (int ch = 1; ch <= 16; ++ch)
      QVERIFY(
          std::count(f.midi.sent.begin(), f.midi.sent.end(), qvtest::RecordingMidiOut::Line("NotesOff", ch)));
    // The form still exists at this point, so the snapshot has to be removed by the session's end
    // itself, not by the form's destructor.
    QVERIFY(!fs::exists(fs::path(f.form->App.Files.sTempDir) / "Quintavel4Undo1.qvy"));

    // The next start says once where the song went.
    f.form.reset();
    f.dialogs.shown.clear();
    f.Open();
    // Exactly one message is wanted, so a repeat fails too. The literal is 1L because QCOMPARE
    // needs both sides of one type and std::count gives a long here.
    QTRY_COMPARE(
        std::count(f.dialogs.shown.begin(), f.dialogs.shown.end(), RecoveredMessage(recovered.string())), 1L);
    f.form.reset();
    f.dialogs.shown.clear();
    f.Open();
    // An absence cannot be polled for, so the loop gets a short time in which a late message would
    // still show up.
    QTest::qWait(50);
    QVERIFY(std::find(f.dialogs.shown.begin(), f.dialogs.shown.end(), RecoveredMessage(recovered.string())) ==
            f.dialogs.shown.end());
  }

  void titleNamesTheProjectAndItsChanges() {
    Fixture f;
    f.Open();
    QCOMPARE(f.form->windowTitle(), QString("Quintavel"));
    f.form->Tracks().a1Click(0);
    QTRY_VERIFY_WITH_TIMEOUT(f.form->App.ProjChange, 10000);
    // The window handle carries the text Qt passes to the platform, with the modified marker
    // already resolved, so this is the title a user sees.
    QCOMPARE(f.form->windowHandle()->title(), QString("Quintavel"));  // no file: no marker
    const std::string saved = f.SaveAs(f.dir / "Evening.qvy");
    QCOMPARE(saved, (f.dir / "Evening.qvy").string());
    QTRY_COMPARE(f.form->windowFilePath(), QString::fromStdString(saved));
    QTRY_COMPARE(f.form->windowHandle()->title(), QString("Evening.qvy"));
    f.form->Tracks().a1Click(1);
    QTRY_VERIFY_WITH_TIMEOUT(f.form->App.ProjChange, 10000);
    QTRY_COMPARE(f.form->windowHandle()->title(), QString("Evening.qvy*"));
    // Closed with a change still unsaved: both the file name and the star must go from the title.
    f.form->Project().CloseProj();
    QTRY_COMPARE(f.form->windowHandle()->title(), QString("Quintavel"));
  }

  // At rest the window asks nothing of the desktop: its title is written when it changes only,
  // and none of its timers runs often.
  void atRestTheWindowWritesNoTitleAndWakesSeldom() {
    Fixture f;
    f.Open();
    f.form->Tracks().a1Click(0);
    f.SaveAs(f.dir / "Rest.qvy");
    f.form->Tracks().a1Click(1);
    QTRY_COMPARE_WITH_TIMEOUT(f.form->windowHandle()->title(), QString("Rest.qvy*"), 10000);
    QTest::qWait(1500);  // what the edit left to timers (the undo bracket, the start's stages)
    struct Counter : QObject {
      int titleWrites = 0, ticks = 0;
      std::string names;
      // Installed on the application, this sees the events of every object in the main thread. It
      // returns false so that each event still reaches its receiver and the window behaves as
      // usual.
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::ModifiedChange || e->type() == QEvent::WindowTitleChange) ++titleWrites;
        // Timer events of objects that are neither widgets nor have a parent are left out of the
        // count.
        if (e->type() == QEvent::Timer && (o->isWidgetType() || o->parent())) {
          ++ticks;
          // Gathered only for the failure message, to tell which objects woke the program.
          names += o->objectName().toStdString() + "/" + o->metaObject()->className() + " ";
        }
        return false;
      }
    } counter;
    qApp->installEventFilter(&counter);
    // Over 4000 ms the limit below is 3 * 4000 / 1000 = 12 ticks. Two a second give 8 and one
    // every two seconds gives 2, so 10 are expected and 2 are spare.
    constexpr int kRestMs = 4000;
    QTest::qWait(kRestMs);
    qApp->removeEventFilter(&counter);
    QCOMPARE(counter.titleWrites, 0);
    // The track-0 tick twice a second and the device check every two seconds, at most.
    QVERIFY2(counter.ticks <= 3 * kRestMs / 1000, counter.names.c_str());
    // A change still reaches the title at once, with no timer of its own.
    f.form->App.ProjChange = false;
    QTimer::singleShot(0, [] {});  // any event: the loop runs, and sleeps again
    QTRY_COMPARE(f.form->windowHandle()->title(), QString("Rest.qvy"));
  }

  void fileDialogsStartWhereTheUserWorks() {
    Fixture f;
    f.Open();
    const std::string home = QDir::homePath().toStdString();
    const std::string appDir = f.form->App.Files.sAppDir;
    f.form->Project().SpBtnOpenProjClick();
    f.form->Tracks().SpBtnOpenWaveClick(5);
    // Before anything has been opened or saved, the project dialog and the wave dialog both start
    // in the home folder.
    QCOMPARE(f.dialogs.folders, (std::vector<std::string>{home, home}));

    fs::create_directories(f.dir / "songs");
    f.form->Tracks().a1Click(0);
    f.SaveAs(f.dir / "songs" / "Morning.qvy");
    fs::create_directories(f.dir / "samples");
    f.dialogs.files.push_back((f.dir / "samples" / "kick.wav").string());  // not a WAV: refused, folder kept
    f.form->Tracks().SpBtnOpenWaveClick(5);
    // The project is closed before the dialogs are asked again, so the folders expected below must
    // be remembered apart from the open project.
    f.form->Project().CloseProj();
    f.dialogs.folders.clear();
    f.form->Project().SpBtnOpenProjClick();
    f.form->Project().MenuSaveProjAsClick();
    f.form->Tracks().SpBtnOpenWaveClick(6);
    const std::string songs = (f.dir / "songs").string();
    // Opening and saving a project share one folder, while waves have their own. The wave folder
    // was set through row 5 and is asked for through row 6, so it does not belong to a single row.
    QCOMPARE(f.dialogs.folders, (std::vector<std::string>{songs, songs, (f.dir / "samples").string()}));
    for (const auto& folder : f.dialogs.folders) QVERIFY(folder != appDir);
  }

  void helpOpensTheGuideAndSupportShowsTheText() {
    Fixture f;
    f.Open();
    std::vector<std::string> opened;
    // Stands in for the desktop's viewer: nothing is launched, and the list tells a guide shown in
    // the program's own window from one handed over.
    f.form->Desktop().OpenDocument = [&opened](const std::string& path) {
      opened.push_back(path);
      return true;
    };
    const std::string guide = (fs::path(f.form->App.Files.sAppDir) / "QuintavelQuickStart.pdf").string();
    f.form->activateWindow();
    // A shortcut works only in the active window, so F1 waits until the window system has made it
    // so.
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QTest::keyClick(f.form.get(), Qt::Key_F1);
    // The guide opens in the program's own viewer: no desktop viewer is needed.
    QTRY_VERIFY(f.form->Desktop().FormHelp && f.form->Desktop().FormHelp->isVisible());
    QVERIFY2(fs::is_regular_file(guide), guide.c_str());
    QVERIFY(f.form->Desktop().FormHelp->PageCount() >= 2);
    QVERIFY(opened.empty());
    // Closed after each way of opening it; otherwise the next visibility check would pass on the
    // window left from the last one.
    f.form->Desktop().FormHelp->close();
    f.form->Ctl<QToolButton>("SpBtnHelp")->click();
    QVERIFY(f.form->Desktop().FormHelp->isVisible());
    f.form->Desktop().FormHelp->close();
    f.form->findChild<QAction*>("MenuHelp")->trigger();
    QVERIFY(f.form->Desktop().FormHelp->isVisible());
    // Its button hands the guide to the desktop's viewer.
    f.form->Desktop().FormHelp->findChild<QPushButton*>("BtnHelpDesktop")->click();
    // The list was still empty after F1, so this single entry also shows that the tool button and
    // the menu handed nothing over.
    QCOMPARE(opened, std::vector<std::string>{guide});
    // A page taller than the screen: the window keeps to the work area, and Esc closes it.
    const QRect work = f.form->screen()->availableGeometry();
    // The frame counts the title bar and borders, which must fit on the screen as well as the
    // page.
    const QRect guideFrame = f.form->Desktop().FormHelp->frameGeometry();
    QVERIFY2(work.contains(guideFrame), qPrintable(QString("the guide at %1,%2 %3x%4 leaves %5x%6")
                                                       .arg(guideFrame.x())
                                                       .arg(guideFrame.y())
                                                       .arg(guideFrame.width())
                                                       .arg(guideFrame.height())
                                                       .arg(work.width())
                                                       .arg(work.height())));
    f.form->Desktop().FormHelp->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form->Desktop().FormHelp));
    QTest::keyClick(f.form->Desktop().FormHelp, Qt::Key_Escape);
    QVERIFY(!f.form->Desktop().FormHelp->isVisible());
    f.dialogs.shown.clear();
    f.form->findChild<QAction*>("MenuSupport")->trigger();
    QCOMPARE(f.dialogs.shown,
             std::vector<std::string>{"Quintavel support: the quick-start guide opens with F1. To report a "
                                      "problem, describe the steps that show it and attach the project "
                                      "file."});
  }

  void pressedButtonsShowTheirStateInAPicture() {
    Fixture f;
    f.Open();
    // Without further arguments pixmap() draws the normal, unchecked state, so a difference
    // between two pictures means the button was given another icon, not just that it is checked.
    // Images are compared pixel by pixel.
    auto picture = [](const QToolButton* b) { return b->icon().pixmap(16, 16).toImage(); };
    for (const char* name :
         {"SpBtnSolo1", "SpBtnMute5", "SpBtnVelocity", "SpBtnChSelect", "SpBtnAdv", "SpBtnAudioShow"}) {
      auto* b = f.form->Ctl<QToolButton>(name);
      QVERIFY2(!b->icon().isNull(), name);
      const QImage up = picture(b);
      b->click();
      QCoreApplication::processEvents();
      QVERIFY2(!b->icon().isNull() && picture(b) != up, name);
      QVERIFY2(!b->text().isEmpty() && b->toolButtonStyle() == Qt::ToolButtonTextBesideIcon, name);
      // The second click must bring back the very first picture, and it also releases the button
      // before the next one is tried.
      b->click();
      QCoreApplication::processEvents();
      QVERIFY2(picture(b) == up, name);
    }
  }

  // The transport's media pictures come just after the window's first paint, in the place held
  // for them: the buttons keep their size.
  void transportPicturesComeAfterTheFirstPaintWithoutMovingAnything() {
    Fixture f;
    f.Open();
    const char* const names[] = {"SpBtnPlay", "SpBtnPause", "SpBtnStop", "SpBtnRec"};
    std::vector<QSize> sizes;
    // Sizes are taken before the wait for the window to be exposed, to be compared with those
    // after the pictures have arrived.
    for (const char* name : names) sizes.push_back(f.form->Ctl<QToolButton>(name)->sizeHint());
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    // Looks for one pixel that is not fully transparent. An icon that merely holds the place can
    // be non-null, so isNull() would not tell it from a picture; an empty image has no pixels and
    // counts as not drawn.
    auto drawn = [](const QToolButton* b) {
      const QImage picture = b->icon().pixmap(16, 16).toImage();
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
          if (qAlpha(picture.pixel(x, y)) > 0) return true;
      return false;
    };
    // Only Play is waited for. The loop below checks the others without waiting, so all four
    // pictures have to be there together.
    QTRY_VERIFY(drawn(f.form->Ctl<QToolButton>("SpBtnPlay")));
    for (std::size_t i = 0; i < std::size(names); ++i) {
      auto* b = f.form->Ctl<QToolButton>(names[i]);
      QVERIFY2(drawn(b), names[i]);
      QCOMPARE(b->sizeHint(), sizes[i]);
      QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }
  }
};

// Makes the application object and runs the slots. The moc file is included after it because the
// Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(DesktopTest)
#include "desktop_uitest.moc"
