// Record, Play, Stop and Close recording in the main window, over a scripted capture device.
#include <sndfile.h>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <mutex>

#include "../fake_capture.h"
#include "app/ui/form_main.h"
#include "soundserver/ui/audio_devices_part.h"
#include "record/ui/record_part.h"
#include "record/io/recorder.h"
#include "record/record_rules.h"
#include "scripted_dialogs.h"
#include "sequencer/transport.h"
#include "song/song_lock.h"
#include "temp_dir.h"
#include "window_services.h"

using namespace qv;

namespace {

constexpr int kLong = 20000;  // ms: generous for sanitizers on a loaded machine

SF_INFO InfoOf(const std::filesystem::path& file) {
  SF_INFO info{};
  if (SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info)) sf_close(sf);
  return info;
}

}  // namespace

class RecordingTest : public QObject {
  Q_OBJECT

  struct Fixture {
    qvtest::TempDir dir;
    qvtest::ScriptedDialogs dialogs;
    int kills = 0;
    std::shared_ptr<qvtest::CaptureScript> script = std::make_shared<qvtest::CaptureScript>();
    std::unique_ptr<TFormMain> form;
    std::vector<int> progress;  // every value ProgressBar took

    Fixture() {
      form = std::make_unique<TFormMain>(qvtest::WindowServices(dialogs, dir, kills));
      form->show();
      form->TimerMess->stop();  // the start-up stages are not under test
      form->Record().Recorder().SetFactories(qvtest::FakeCaptureFactory(script), MakeSndRecordFile);
      QObject::connect(form->Ctl<QProgressBar>("ProgressBar"), &QProgressBar::valueChanged,
                       [this](int v) { progress.push_back(v); });
    }
    ~Fixture() {
      if (form) form->Transport().HaltSequencer();
    }

    QToolButton* Button(const char* name) { return form->Ctl<QToolButton>(name); }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    bool Lit(const char* led) { return form->Ctl<QLabel>(led)->property("Value").toBool(); }
    QString Mess() { return form->Ctl<QLabel>("PanelMess")->text(); }
    void NoteInGrid() {
      std::lock_guard lock(SongLock());
      form->Song.Grid[0].Color = clNote;
      form->Song.Grid[0].Caption = "60";
    }
    void Arm(const std::string& name, int filter) {
      dialogs.files.push_back((dir / name).string());
      dialogs.filters.push_back(filter);
      Click("SpBtnRec");
    }
    bool Idle() {
      return form->App.Files.sRecFileName.empty() && !form->Record().RecordingFileOpen() &&
             !Button("SpBtnRec")->isChecked() && !Lit("ILLedRec") &&
             (Mess().isEmpty() || Mess().startsWith("Recorded to "));
    }
    bool Shown(const std::string& text) {
      return std::find(dialogs.shown.begin(), dialogs.shown.end(), text) != dialogs.shown.end();
    }
  };

 private slots:
  void armPlayStopGivesAFinishedOggFile() {
    Fixture f;
    f.NoteInGrid();
    f.Arm("take", 2);
    QCOMPARE(f.form->App.Files.sRecFileName, (f.dir / "take.ogg").string());
    QCOMPARE(f.Mess(), QString("take.ogg: press Play to start recording."));
    QVERIFY(f.Button("SpBtnRec")->isChecked());
    QVERIFY(!f.Lit("ILLedRec"));
    QVERIFY(!std::filesystem::exists(f.dir / "take.ogg"));  // nothing until it records

    f.Click("SpBtnPlay");
    QVERIFY(f.form->App.Transport.Recording);
    QVERIFY(f.Lit("ILLedRec"));
    QVERIFY(std::filesystem::exists(f.dir / "take.ogg"));
    QTRY_COMPARE_WITH_TIMEOUT(f.script->wanted.load(), 44100u, kLong);  // Ogg Vorbis records at 44,100 Hz
    QTRY_VERIFY_WITH_TIMEOUT(f.form->Record().Recorder().FramesWritten() > 4410, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(f.form->Ctl<QProgressBar>("GaugeRecVol1")->value() == 40, kLong);  // 0.5 x 0.8

    QCOMPARE(f.Mess(), QString("take.ogg"));  // recording
    f.Click("SpBtnStop");
    QTRY_VERIFY_WITH_TIMEOUT(f.Idle(), kLong);  // the recorder's threads finish the file
    QCOMPARE(f.Mess(), QString::fromStdString("Recorded to " + (f.dir / "take.ogg").string()));
    QVERIFY(!f.form->App.Transport.Recording);
    QCOMPARE(f.progress, (std::vector<int>{50, 100, 0}));
    QCOMPARE(f.form->Ctl<QProgressBar>("GaugeRecVol1")->value(), 0);
    const SF_INFO info = InfoOf(f.dir / "take.ogg");
    QCOMPARE(info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    QCOMPARE(info.samplerate, 44100);
    QVERIFY(info.frames > 4410);
    QVERIFY(!f.form->TimerMain->isActive());
  }

  void closeRecordingWhilePlaying_data() {
    QTest::addColumn<bool>("notes");
    QTest::newRow("notes in the grid: the song goes on") << true;
    QTest::newRow("empty grid: playback stops too") << false;
  }
  void closeRecordingWhilePlaying() {
    QFETCH(bool, notes);
    Fixture f;
    if (notes) f.NoteInGrid();
    f.Click("SpBtnPlay");
    f.Arm("take.wave", 1);  // while playing it records at once
    QVERIFY(f.form->App.Transport.Recording);
    QCOMPARE(f.Mess(), QString("take.wav"));
    QTRY_VERIFY_WITH_TIMEOUT(f.form->Record().Recorder().FramesWritten() > 4410, kLong);
    f.Click("SpBtnCloseRec");
    QTRY_VERIFY_WITH_TIMEOUT(f.Idle(), kLong);  // the recorder's threads finish the file
    QCOMPARE(f.form->TimerMain->isActive(), notes);
    QCOMPARE(f.Button("SpBtnStop")->isChecked(), !notes);
    const SF_INFO info = InfoOf(f.dir / "take.wav");
    QCOMPARE(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    QVERIFY(info.frames > 4410);
    if (notes) f.Click("SpBtnStop");
  }

  void refusalsLeaveNothingHalfMade() {
    {  // an existing file answered No
      Fixture f;
      qvtest::WriteFile(f.dir / "take.wav", "keep");
      f.dialogs.answers.push_back(TDlgAnswer::No);
      f.Arm("take", 1);
      QVERIFY(f.Shown(ReplaceQuestion("take.wav")));
      QVERIFY(f.Idle());
      f.Click("SpBtnPlay");
      QCOMPARE(qvtest::ReadFile(f.dir / "take.wav"), std::string("keep"));
      f.Click("SpBtnStop");
    }
    {  // no record device
      Fixture f;
      f.form->Ctl<QComboBox>("CBoxRec")->setCurrentIndex(-1);
      f.Click("SpBtnRec");
      QVERIFY(f.Shown(kNoRecDeviceRecord));
      QVERIFY(f.Idle());
      QVERIFY(!f.form->App.WarnaRecDev);
    }
    {  // a folder that is not there, while playing: disarmed, the song plays on
      Fixture f;
      f.NoteInGrid();
      f.Click("SpBtnPlay");
      f.Arm("missing/take", 1);
      QVERIFY(f.Shown("Cannot create recording file \"take.wav\"."));
      QVERIFY(f.Idle());
      QVERIFY(f.form->TimerMain->isActive());
      f.Click("SpBtnStop");
    }
    {  // Record and Pause while a recording runs
      Fixture f;
      f.NoteInGrid();
      f.Arm("take", 1);
      f.Click("SpBtnPlay");
      f.Click("SpBtnRec");
      QCOMPARE(std::count(f.dialogs.shown.begin(), f.dialogs.shown.end(), kRecordingInProgress), 1L);
      f.Click("SpBtnPause");
      QCOMPARE(std::count(f.dialogs.shown.begin(), f.dialogs.shown.end(), kRecordingInProgress), 2L);
      QVERIFY(f.form->App.Transport.Recording && f.Button("SpBtnRec")->isChecked() && f.Lit("ILLedRec"));
      QVERIFY(f.form->TimerMain->isActive());
      f.Click("SpBtnStop");
      QTRY_VERIFY_WITH_TIMEOUT(f.Idle(), kLong);  // the recorder's threads finish the file
    }
  }

  void aWriteErrorStopsTheRecordingWithAMessage() {
    Fixture f;
    f.NoteInGrid();
    auto taken = std::make_shared<std::atomic<std::size_t>>(0);
    f.form->Record().Recorder().SetFactories(qvtest::FakeCaptureFactory(f.script),
                                    [taken] { return std::make_unique<qvtest::FailingFile>(8000, taken); });
    f.Arm("take", 1);
    f.Click("SpBtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(f.Idle(), kLong);
    QVERIFY(std::any_of(f.dialogs.shown.begin(), f.dialogs.shown.end(), [](const std::string& m) {
      return m.find("could not be written (No space left on device)") != std::string::npos;
    }));
    QVERIFY(f.form->TimerMain->isActive());  // the song goes on
    f.Click("SpBtnStop");
  }

  // The record device unplugged (or the server gone) during a take: the take closes as Close
  // recording does, keeps every frame, and says where it is and how long it is.
  void anInputThatEndsClosesTheTakeWithAMessage() {
    Fixture f;
    f.NoteInGrid();
    f.script->rate = 48000;
    f.script->frames = 36000;  // 0.75 s
    f.script->endsAfterFrames = true;
    f.form->Ctl<QComboBox>("CBoxSRate")->setCurrentIndex(2);  // 48,000 Hz
    f.form->Record().CBoxSRateChange();
    f.Arm("take", 1);
    f.Click("SpBtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(f.Idle(), kLong);
    const std::string take = (f.dir / "take.wav").string();
    QVERIFY(f.Shown(InputEndedMessage(take, f.form->Record().Rec.Device, 36000, 48000)));
    QCOMPARE(f.progress, (std::vector<int>{50, 100, 0}));  // the close of Close recording
    QCOMPARE(InfoOf(take).frames, sf_count_t{36000});
    QVERIFY(f.form->TimerMain->isActive());  // the song goes on
    f.Click("SpBtnStop");
  }

  // The server moved the take to another input (its record device went away): the status line
  // says at once which input the take records now, and the take goes on.
  void aMovedInputIsToldAndTheTakeGoesOn() {
    Fixture f;
    f.NoteInGrid();
    f.script->moveAfter = 4410;
    f.script->moveTo = "Monitor of Play";
    f.Arm("take", 1);
    f.Click("SpBtnPlay");
    const std::string told = InputMovedMessage((f.dir / "take.wav").string(), f.form->Record().Rec.Device, "Monitor of Play");
    QTRY_COMPARE_WITH_TIMEOUT(f.Mess(), QString::fromStdString(told), kLong);  // on the status line
    QVERIFY(f.form->Record().RecordingFileOpen() && f.Lit("ILLedRec"));
    const std::size_t pushed = f.script->pushed;
    QTRY_VERIFY_WITH_TIMEOUT(f.script->pushed > pushed + 4410 && f.form->Record().Recorder().FramesWritten() > pushed, kLong);
    QVERIFY(!f.Shown(told));  // no message box stops the user for it
    QCOMPARE(f.Mess(), QString::fromStdString(told));
    f.Click("SpBtnStop");
    QTRY_VERIFY_WITH_TIMEOUT(f.Idle(), kLong);  // the recorder's threads finish the file
  }

  void aHeldTakeWaitsForItsInputsFirstFrames_data() {
    QTest::addColumn<QString>("meanwhile");  // what the user does while the take's input opens
    QTest::newRow("nothing: the song plays on with the take's first frame") << "";
    QTest::newRow("Stop: the take ends, the song does not play on") << "SpBtnStop";
    QTest::newRow("Pause: the song stays paused, the take held") << "SpBtnPause";
    QTest::newRow("Play: the song plays at once, the take with its first frame") << "SpBtnPlay";
  }
  // The sound server goes and comes back while a take records: its input (which the server's
  // end ended) opens again on the recorder's thread, and the song waits for its first frames,
  // which come late; the window goes on meanwhile and the user's word counts.
  void aHeldTakeWaitsForItsInputsFirstFrames() {
    QFETCH(QString, meanwhile);
    Fixture f;
    f.NoteInGrid();
    f.script->frames = 4410;
    f.script->endsAfterFrames = true;
    f.form->Record().Recorder().SetFactories(qvtest::ThenLateCapture(f.script, std::chrono::milliseconds(1500)),
                                    MakeSndRecordFile);
    f.Arm("take", 1);
    f.Click("SpBtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(f.form->Record().Recorder().InputEnded(), kLong);
    f.form->AudioDevices().SoundServerChanged(false);
    QVERIFY(f.form->App.Transport.Paused && f.form->Record().RecordingFileOpen());
    f.form->AudioDevices().SoundServerChanged(true);
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(f.dialogs.notice),
                              QString::fromStdString(TakeGoesOnMessage((f.dir / "take.wav").string())), kLong);
    QVERIFY(!f.form->Record().Recorder().HeldDelivering());
    QVERIFY(f.form->App.Transport.Paused);  // the song waits for the take
    if (!meanwhile.isEmpty()) f.Click(meanwhile.toLatin1().constData());
    QTRY_VERIFY_WITH_TIMEOUT(f.form->Record().Recorder().HeldDelivering() || !f.form->Record().RecordingFileOpen(), kLong);
    QTest::qWait(100);  // the wait's end has been seen
    const bool plays = meanwhile.isEmpty() || meanwhile == "SpBtnPlay";
    QCOMPARE(f.form->TimerMain->isActive(), plays);
    if (meanwhile == "SpBtnStop") {
      QTRY_VERIFY_WITH_TIMEOUT(f.Idle(), kLong);
      QCOMPARE(InfoOf(f.dir / "take.wav").frames, sf_count_t{4410});
      return;
    }
    QVERIFY(f.form->Record().RecordingFileOpen() && f.form->App.Transport.Recording);
    const std::uint64_t written = f.form->Record().Recorder().FramesWritten();
    if (plays) {
      QTRY_VERIFY_WITH_TIMEOUT(f.form->Record().Recorder().FramesWritten() > written + 4410, kLong);  // it records on
    } else {
      QTest::qWait(200);
      QCOMPARE(f.form->Record().Recorder().FramesWritten(), written);  // held with the song
    }
    f.Click("SpBtnStop");
    QTRY_VERIFY_WITH_TIMEOUT(f.Idle(), kLong);
  }

  void formatFollowsTheExtension() {
    Fixture f;
    f.form->Ctl<QComboBox>("CBoxSRate")->setCurrentIndex(3);
    f.form->Ctl<QComboBox>("CBoxBits")->setCurrentIndex(2);
    f.form->Ctl<QComboBox>("CBoxBuffer")->setCurrentIndex(2);
    f.form->Record().CBoxBufferChange();
    f.Arm("take", 2);
    QCOMPARE(f.form->Record().Rec.iSampleRate, 96000);
    QCOMPARE(f.form->Record().Rec.iBits, 24);
    QCOMPARE(f.form->Record().Rec.Format, (TRecFormat{44100, 16}));
    f.Click("SpBtnCloseRec");
    QTRY_VERIFY_WITH_TIMEOUT(f.Idle(), kLong);  // the recorder's threads finish the file
    f.Arm("take", 1);
    QCOMPARE(f.form->Record().Rec.Format, (TRecFormat{96000, 24}));
    f.NoteInGrid();
    f.Click("SpBtnPlay");
    // The device opens on the recorder's own thread.
    QTRY_COMPARE_WITH_TIMEOUT(f.script->wanted.load(), 96000u, kLong);
    QCOMPARE(f.form->Record().Rec.iBufSize, 2048);
    f.Click("SpBtnStop");
    const SF_INFO info = InfoOf(f.dir / "take.wav");
    QCOMPARE(info.samplerate, 96000);
    QCOMPARE(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  }

  void recordLevelSlider() {
    Fixture f;
    auto* slider = f.form->Ctl<QSlider>("TrackBarRecVol");
    slider->setValue(2050);
    QCOMPARE(slider->toolTip(), QString("80"));
    QCOMPARE(f.form->Song.RecVolPos, 2050);
    QVERIFY(std::fabs(f.form->Record().Recorder().Level() - 0.795) < 1e-6);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Up);
    // And the slider's own step, which on the inverted slider (top loudest) also goes down.
    QCOMPARE(slider->value(), 2050 - 200 - slider->singleStep());
  }

  void exitDuringARecordingFinishesItAndAsksOnce() {
    Fixture f;
    f.NoteInGrid();
    f.Arm("take", 1);
    f.Click("SpBtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(f.form->Record().Recorder().FramesWritten() > 4410, kLong);
    f.form->App.ProjChange = true;
    f.dialogs.answers.push_back(TDlgAnswer::No);  // do not save
    f.form->SpBtnExitClick();
    QTRY_COMPARE_WITH_TIMEOUT(f.kills, 1, kLong);  // once the recorder's threads have finished the file
    QVERIFY(!f.form->Record().RecordingFileOpen());
    const std::string question = "Do you want to save the changes to project \"Untitled\"?";
    QCOMPARE(std::count(f.dialogs.shown.begin(), f.dialogs.shown.end(), question), 1L);
    QVERIFY(InfoOf(f.dir / "take.wav").frames >= 4410);
  }

  void newSettingsDiscardThePartialFileAndStayArmed() {
    Fixture f;
    f.NoteInGrid();
    f.Arm("take", 1);
    f.Click("SpBtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(f.form->Record().Recorder().FramesWritten() > 4410, kLong);
    f.form->App.PropOKStop = true;  // what the Properties dialog's OK sets during playback
    f.Click("SpBtnStop");
    QVERIFY(!std::filesystem::exists(f.dir / "take.wav"));
    QVERIFY(!f.form->Record().RecordingFileOpen() && !f.form->App.Transport.Recording);
    QCOMPARE(f.form->App.Files.sRecFileName, (f.dir / "take.wav").string());
    QVERIFY(f.Button("SpBtnRec")->isChecked() && !f.Lit("ILLedRec"));
    f.Click("SpBtnPlay");  // the resumed playback records into the same name again
    QVERIFY(f.form->App.Transport.Recording);
    QVERIFY(std::filesystem::exists(f.dir / "take.wav"));
    f.Click("SpBtnStop");
    QTRY_VERIFY_WITH_TIMEOUT(f.Idle(), kLong);  // the recorder's threads finish the file
  }

  void theProgramsEndFinishesTheFile() {
    Fixture f;
    f.NoteInGrid();
    f.Arm("take", 1);
    f.Click("SpBtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(f.form->Record().Recorder().FramesWritten() > 4410, kLong);
    f.form->KillTask();
    QVERIFY(!f.form->Record().RecordingFileOpen());
    QVERIFY(InfoOf(f.dir / "take.wav").frames >= 4410);
    f.form->Transport().HaltSequencer();
  }
};

QTEST_MAIN(RecordingTest)
#include "recording_uitest.moc"
