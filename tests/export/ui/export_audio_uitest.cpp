// The export dialog in the main window: its menu item and notes, the three export items together
// and the folder their dialogs start in, the format box and the name agreeing, the length it
// will write, an export that runs while the window answers, Cancel, and a file of that name
// kept unless the user replaces it.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "export/export_messages.h"
#include "../../midi/ui/recording_midi_out.h"
#include "../../sequencer/seq_fakes.h"
#include "app/ui/form_main.h"
#include "audio/io/audio_engine.h"
#include "export/audio_format.h"
#include "export/ui/export_audio_dialog.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"
#include "window_services.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

struct Fixture {
  qvtest::TempDir dir;
  qvtest::ScriptedDialogs dialogs;
  int kills = 0;
  TEmbeddedSynth synth{""};
  TAudioEngine graph{synth};
  std::unique_ptr<TFormMain> form;

  Fixture() {
    graph.PrepareOffline(256);
    TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
    s.AudioGraph = &graph;
    form = std::make_unique<TFormMain>(std::move(s));
    form->Devices.OpenAudioOutput = [](const std::string&) { return std::string(); };
    form->Devices.OpenAudioOutputLater = nullptr;
    form->Devices.OutputFlowing = nullptr;
    form->show();
    form->TimerMess->stop();
    // A short song: one box at 150 BPM.
    TProject song = qvtest::QuietSong();
    song.BPMWhole = 150;
    song.RepeatCount = 1;
    song.StopDelay = 0;
    qvtest::SetSlots(song, {"1"});
    for (int step : {1, 5, 9, 13}) qvtest::SetNote(song, 1, 1, step, 60 + step);
    form->Song = song;
  }
  TExportAudioDialog* Dialog() { return form->findChild<TExportAudioDialog*>("FormExportAudio"); }
  template <class W>
  W* In(const char* name) {
    return Dialog()->findChild<W*>(name);
  }
  void OpenDialog() { form->findChild<QAction*>("MenuExportAudio")->trigger(); }
  std::size_t Entries() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), {}));
  }
};

}  // namespace

class ExportAudioTest : public QObject {
  Q_OBJECT

 private slots:
  void theFileMenuOpensTheDialogWithItsNotes() {
    Fixture f;
    auto* item = f.form->findChild<QAction*>("MenuExportAudio");
    QVERIFY(item);
    QCOMPARE(item->text(), QString(kExportAudioMenu));
    f.form->Song.RepeatCount = 0;
    f.OpenDialog();
    QVERIFY(f.Dialog()->isVisible());
    QVERIFY(f.In<QLabel>("LabelExportNotes")->text().contains(kOnceThroughNote));
    QCOMPARE(f.In<QComboBox>("CBoxExportFormat")->count(), kExportFormats);
    QCOMPARE(f.In<QComboBox>("CBoxExportRate")->currentText(), QString("44100 Hz"));
  }

  void theThreeExportItemsStandTogetherInTheFileMenu() {
    Fixture f;
    QStringList names;
    for (QAction* a : f.form->findChild<QMenu*>("MenuFile")->actions()) names << a->objectName();
    const QStringList exports = {"MenuExportMidi", "MenuExportKaraoke", "MenuExportAudio"};
    const qsizetype at = names.indexOf(exports[0]);
    QVERIFY(at >= 0);
    QCOMPARE(names.mid(at, 3), exports);
    // Between saving and recording; the other items keep their places, captions and keys.
    QCOMPARE(names[at - 1], QString("MenuSaveProjAs"));
    QCOMPARE(names[at + 3], QString("MenuRecord"));
    QCOMPARE(names.last(), QString("MenuExit"));
    QCOMPARE(f.form->findChild<QAction*>("MenuExit")->shortcut(), QKeySequence("Ctrl+Q"));
    QCOMPARE(f.form->findChild<QAction*>("MenuExportMidi")->text(), QString("Export MIDI file..."));
    QCOMPARE(f.form->findChild<QAction*>("MenuExportKaraoke")->text(), QString("Export karaoke file..."));
    QCOMPARE(f.form->findChild<QAction*>("MenuExportAudio")->text(), QString(kExportAudioMenu));
  }

  void everyExportDialogStartsInTheFolderOfTheLastExport() {
    Fixture f;
    // No export yet and no project: the home folder.
    f.OpenDialog();
    QCOMPARE(QString::fromStdString(
                 fs::path(f.In<QLineEdit>("EditExportFile")->text().toStdString()).parent_path().string()),
             QDir::homePath());
    f.Dialog()->close();
    // A MIDI file written elsewhere: the audio dialog's name is in that folder.
    fs::create_directory(f.dir / "midi");
    f.dialogs.files.push_back((f.dir / "midi" / "take").string());
    f.form->findChild<QAction*>("MenuExportMidi")->trigger();
    QVERIFY(fs::exists(f.dir / "midi" / "take.mid"));
    f.OpenDialog();
    QCOMPARE(f.In<QLineEdit>("EditExportFile")->text(),
             QString::fromStdString((f.dir / "midi" / "Untitled.wav").string()));
    // An audio file written in a third folder: the MIDI and karaoke dialogs start there.
    fs::create_directory(f.dir / "audio");
    f.In<QLineEdit>("EditExportFile")
        ->setText(QString::fromStdString((f.dir / "audio" / "song.wav").string()));
    QTest::mouseClick(f.In<QPushButton>("BtnExportStart"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.Dialog()->Exporting(), 120000);
    QVERIFY(fs::exists(f.dir / "audio" / "song.wav"));
    f.form->findChild<QAction*>("MenuExportMidi")->trigger();  // cancelled
    QCOMPARE(fs::path(f.dialogs.startFolders.back()).parent_path(), f.dir / "audio");
    // The project's folder once it has one and nothing was exported in this window.
    Fixture g;
    fs::create_directory(g.dir / "project");
    g.form->App.Files.sProjName = (g.dir / "project" / "tune.qvy").string();
    g.OpenDialog();
    QCOMPARE(g.In<QLineEdit>("EditExportFile")->text(),
             QString::fromStdString((g.dir / "project" / "tune.wav").string()));
    g.form->findChild<QAction*>("MenuExportKaraoke")->trigger();  // needs timed lyrics: no dialog
    g.form->findChild<QAction*>("MenuExportMidi")->trigger();     // cancelled
    QCOMPARE(g.dialogs.startFolders.back(), (g.dir / "project" / "tune.mid").string());
  }

  void theFormatBoxAndTheNameAgree() {
    Fixture f;
    f.OpenDialog();
    auto* name = f.In<QLineEdit>("EditExportFile");
    auto* box = f.In<QComboBox>("CBoxExportFormat");
    const QString base = QString::fromStdString((f.dir / "song").string());
    // A format chosen in the box gives the name its extension.
    name->setText(base + ".wav");
    box->setCurrentIndex(static_cast<int>(EExportFormat::Flac));
    QCOMPARE(name->text(), base + ".flac");
    box->setCurrentIndex(static_cast<int>(EExportFormat::Wav24));
    QCOMPARE(name->text(), base + ".wav");
    // A name typed with a known extension sets the box; a WAV name keeps the box's depth.
    name->clear();
    QTest::keyClicks(name, base + ".wav");
    QCOMPARE(box->currentIndex(), static_cast<int>(EExportFormat::Wav24));
    name->clear();
    QTest::keyClicks(name, base + ".ogg");
    QCOMPARE(box->currentIndex(), static_cast<int>(EExportFormat::Ogg));
    QCOMPARE(name->text(), base + ".ogg");
    // The file written has the extension of the format chosen last.
    box->setCurrentIndex(static_cast<int>(EExportFormat::Flac));
    QTest::mouseClick(f.In<QPushButton>("BtnExportStart"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.Dialog()->Exporting(), 120000);
    QVERIFY(fs::exists(f.dir / "song.flac"));
    QVERIFY(qvtest::ReadFile(f.dir / "song.flac").starts_with("fLaC"));
    QVERIFY(!fs::exists(f.dir / "song.ogg"));
  }

  void theDialogSaysTheLengthAndRefusesASongTooLong() {
    Fixture f;
    f.OpenDialog();
    auto* length = f.In<QLabel>("LabelExportLength");
    // The song's 1.7 s as 16-bit stereo at 44,100 Hz.
    QCOMPARE(length->text(), QString("0:00:02, about 0.3 MB"));
    f.In<QComboBox>("CBoxExportFormat")->setCurrentIndex(static_cast<int>(EExportFormat::Ogg));
    QCOMPARE(length->text(), QString("0:00:02"));
    // The repeat count changed in the main window while the dialog stayed open.
    f.form->Song.RepeatCount = 2;
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(f.Dialog(), &activate);
    QCOMPARE(length->text(), QString("0:00:04"));
    f.Dialog()->close();
    f.form->Song.RepeatCount = 9999;  // one box of 100 ms steps: 4:26:39
    f.OpenDialog();
    QVERIFY(length->text().contains("4:26:39"));
    f.In<QLineEdit>("EditExportFile")->setText(QString::fromStdString((f.dir / "endless.ogg").string()));
    const std::size_t before = f.Entries();
    QTest::mouseClick(f.In<QPushButton>("BtnExportStart"), Qt::LeftButton);
    QVERIFY(!f.Dialog()->Exporting());
    QVERIFY(f.dialogs.shown.back().find("The song plays for 4:26:39") != std::string::npos);
    QCOMPARE(f.Entries(), before);
  }

  void notesForAnExternalMidiDeviceAreSaidToBeRenderedByTheSynthesiser() {
    struct TExternal : qvtest::RecordingMidiOut {
      std::string GetName() const override { return "USB MIDI Interface"; }
    } external;
    Fixture f;
    f.form->FMidiOut = &external;
    f.OpenDialog();
    QVERIFY(f.In<QLabel>("LabelExportNotes")->text().contains(kExternalMidiNote));
    QVERIFY(!f.In<QLabel>("LabelExportNotes")->text().contains(kOnceThroughNote));  // it has a count
    f.Dialog()->close();
    f.form->FMidiOut = nullptr;
  }

  void anExportRunsWhileTheWindowAnswers() {
    Fixture f;
    f.OpenDialog();
    f.In<QLineEdit>("EditExportFile")->setText(QString::fromStdString((f.dir / "song").string()));
    f.In<QComboBox>("CBoxExportFormat")->setCurrentIndex(static_cast<int>(EExportFormat::Flac));
    const std::size_t before = f.Entries();
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(5);
    QTest::mouseClick(f.In<QPushButton>("BtnExportStart"), Qt::LeftButton);
    QVERIFY(f.Dialog()->Exporting());
    QCOMPARE(f.In<QPushButton>("BtnExportCancel")->text(), QString("Cancel"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.Dialog()->Exporting(), 120000);
    QVERIFY(ticks > 0);  // the window's own timers ran while it exported
    QVERIFY(fs::exists(f.dir / "song.flac"));
    QCOMPARE(f.In<QLineEdit>("EditExportFile")->text(),
             QString::fromStdString((f.dir / "song.flac").string()));
    QVERIFY(f.In<QLabel>("LabelExportStatus")->text().contains("exported"));
    QCOMPARE(f.In<QProgressBar>("GaugeExport")->value(), 1000);
    QCOMPARE(f.Entries(), before + 1);  // the file, and no partial file
  }

  void cancelLeavesNothingUnderTheName() {
    Fixture f;
    f.form->Song.RepeatCount = 300;  // minutes of song
    f.OpenDialog();
    f.In<QLineEdit>("EditExportFile")->setText(QString::fromStdString((f.dir / "long.wav").string()));
    const std::size_t before = f.Entries();
    QTest::mouseClick(f.In<QPushButton>("BtnExportStart"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(f.In<QProgressBar>("GaugeExport")->value() > 0, 60000);
    QTest::mouseClick(f.In<QPushButton>("BtnExportCancel"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.Dialog()->Exporting(), 60000);
    QCOMPARE(f.In<QLabel>("LabelExportStatus")->text(), QString(kExportCancelled));
    QVERIFY(!fs::exists(f.dir / "long.wav"));
    QCOMPARE(f.Entries(), before);
  }

  void anExistingFileIsReplacedOnlyWhenTheUserSaysSo() {
    Fixture f;
    const fs::path path = f.dir / "song.ogg";
    qvtest::WriteFile(path, "old file");
    f.OpenDialog();
    f.In<QLineEdit>("EditExportFile")->setText(QString::fromStdString(path.string()));
    f.dialogs.answers = {TDlgAnswer::No};
    QTest::mouseClick(f.In<QPushButton>("BtnExportStart"), Qt::LeftButton);
    QVERIFY(!f.Dialog()->Exporting());
    QCOMPARE(qvtest::ReadFile(path), std::string("old file"));
    QVERIFY(f.dialogs.shown.back().find("song.ogg") != std::string::npos);
    f.dialogs.answers = {TDlgAnswer::Yes};
    QTest::mouseClick(f.In<QPushButton>("BtnExportStart"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!f.Dialog()->Exporting(), 120000);
    QVERIFY(qvtest::ReadFile(path).starts_with("OggS"));
  }
};

QTEST_MAIN(ExportAudioTest)
#include "export_audio_uitest.moc"
