// The play device the user chose stays chosen, on a PulseAudio server of the test's own with two
// null sinks, "QvOwnSecond" the desktop's default: the user chooses "QvOwnFirst" and quits; the
// desktop's default becomes QvOwnFirst; the next start plays on it and Properties shows it; the
// server restarts and its default moves back and forth: the file still names the user's choice,
// its index where the latest listing has it, and the start after that plays on it again. Each
// time it is the sink the server plays the stream to that tells. The chosen sink that goes while
// the song plays and comes back takes the sound again; of two sinks described alike the one picked
// plays, also after a restart; Rec pressed right after the OK that changed the record device
// records from the new one.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <string>
#include <vector>

#include "project/prop_file.h"
#include "app/ui/form_main.h"
#include "app/ui/prop_staging.h"
#include "record/ui/record_part.h"
#include "app/ui/secondary_windows.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "record/io/recorder.h"
#include "server_window_run.h"
#include "sinks_played_to.h"
#include "temp_dir.h"

using namespace qv;
using namespace qvtest;
using Server = qvtest::OwnPulseServer;
using Run = qvtest::ServerWindowRun;

class DeviceChoiceTest : public QObject {
  Q_OBJECT

  Server* server_ = nullptr;

 private slots:
  void initTestCase() {
    if (!Server::Installed()) QV_QSKIP_MISSING("pulseaudio is not installed");
    server_ = new Server;
    QVERIFY2(server_->Start(), "the test's own sound server did not start");
  }
  void cleanupTestCase() {
    StopSoundServerWatch();
    delete server_;
  }

  void theChosenDeviceSurvivesTheDefaultsChangesAndAServerRestart() {
    const qvtest::TempDir dir;
    const auto props = dir / "Quintavel4Properties";
    QVERIFY(SavePropFile(props, DefaultPropLines()));
    {
      Run first(props);
      QCOMPARE(first.Playing(), QString(Server::kSecondName));  // the default
      const int speakers = IndexOf(AudioOutputNames(), Server::kFirstName);
      QCOMPARE(speakers, 1);
      QVERIFY(qvtest::ApplyChoice(first.Form(), "CBoxPlay", speakers));
      QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kFirstSink}, 10000);
      const TPropLines lines = first.Quit();
      QCOMPARE(QString::fromStdString(lines[28]), QString("1"));
      QCOMPARE(QString::fromStdString(lines[53]), QString(Server::kFirstName));
    }

    QCOMPARE(server_->Pactl(std::string("set-default-sink ") + Server::kFirstSink), std::string("ok"));
    QVERIFY(DefaultListedFirst(Server::kFirstName));
    {
      Run second(props);
      QCOMPARE(second.Playing(), QString(Server::kFirstName));
      QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kFirstSink}, 10000);
      second.Form().FormProp->open();
      QCOMPARE(second.Form().FormProp->findChild<QComboBox*>("CBoxPlay")->currentText(), QString(Server::kFirstName));
      QTest::mouseClick(second.Form().FormProp->findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);

      // The server restarts with its own default, QvOwnSecond; the desktop makes QvOwnFirst the
      // default for a moment and then QvOwnSecond again.
      const std::size_t told = second.window.dialogs.shown.size();
      server_->Kill(SIGKILL);
      QTRY_VERIFY_WITH_TIMEOUT(second.window.dialogs.shown.size() > told, 10000);
      QVERIFY(server_->Start());
      QCOMPARE(server_->Pactl(std::string("set-default-sink ") + Server::kFirstSink), std::string("ok"));
      QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kFirstSink}, 10000);
      QTRY_VERIFY_WITH_TIMEOUT(second.window.dialogs.notice.empty(), 10000);  // the window heard of the return
      QCOMPARE(second.Playing(), QString(Server::kFirstName));
      QCOMPARE(server_->Pactl(std::string("set-default-sink ") + Server::kSecondSink), std::string("ok"));
      QVERIFY(DefaultListedFirst(Server::kSecondName));
      TPropLines lines = second.Quit();
      QCOMPARE(QString::fromStdString(lines[28]), QString("1"));  // QvOwnFirst, after the default
      QCOMPARE(QString::fromStdString(lines[53]), QString(Server::kFirstName));
      // (The server itself moves the streams of its old default sink to the new one, a stream
      // opened on a named sink too: the next start plays on the choice again.)
      // Written while QvOwnFirst is the default, its index is 0.
      QCOMPARE(server_->Pactl(std::string("set-default-sink ") + Server::kFirstSink), std::string("ok"));
      QVERIFY(DefaultListedFirst(Server::kFirstName));
      lines = second.Quit();
      QCOMPARE(QString::fromStdString(lines[28]), QString("0"));
      QCOMPARE(QString::fromStdString(lines[53]), QString(Server::kFirstName));
    }

    QCOMPARE(server_->Pactl(std::string("set-default-sink ") + Server::kSecondSink), std::string("ok"));
    QVERIFY(DefaultListedFirst(Server::kSecondName));
    Run third(props);
    QCOMPARE(third.Playing(), QString(Server::kFirstName));
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kFirstSink}, 10000);
  }

  // The user's sink goes while the song plays (the server moves the stream to its default, and
  // the window shows that one) and comes back: the sound goes back to it, the status line tells,
  // and Properties shows it; the file still names it.
  void theChosenSinkThatComesBackTakesTheSoundAgain() {
    const qvtest::TempDir dir;
    const auto props = dir / "Quintavel4Properties";
    QVERIFY(SavePropFile(props, DefaultPropLines()));
    const std::string load = "load-module module-null-sink sink_name=qv_speakers "
                             "sink_properties=device.description=Speakers";
    std::string module = server_->Pactl(load);
    QVERIFY(!module.empty());
    QVERIFY(Listed("Speakers"));
    Run run(props);
    QVERIFY(qvtest::ApplyChoice(run.Form(), "CBoxPlay", IndexOf(AudioOutputNames(), "Speakers")));
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{"qv_speakers"}, 10000);
    QTest::mouseClick(run.Form().Ctl<QToolButton>("SpBtnPlay"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(run.Form().TimerMain->isActive(), 10000);

    QCOMPARE(server_->Pactl("unload-module " + module), std::string("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kSecondSink}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(run.Playing(), QString(Server::kSecondName), 10000);
    QCOMPARE(run.Status(), QString("The sound server moved the sound to \"%1\".").arg(Server::kSecondName));
    QCOMPARE(PropertiesShows(run.Form()), QString(Server::kSecondName));

    module = server_->Pactl(load);
    QVERIFY(!module.empty());
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{"qv_speakers"}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(run.Playing(), QString("Speakers"), 10000);
    QVERIFY2(run.Form().Ctl<QLabel>("PanelMess")->text().contains("\"Speakers\" is back"),
             qPrintable(run.Form().Ctl<QLabel>("PanelMess")->text()));
    QCOMPARE(PropertiesShows(run.Form()), QString("Speakers"));
    QVERIFY(run.Form().TimerMain->isActive());
    for (const std::string& shown : run.window.dialogs.shown)  // the server moved it: no loss to tell
      QVERIFY2(shown.find("stopped working") == std::string::npos, shown.c_str());
    const TPropLines lines = run.Quit();
    QCOMPARE(QString::fromStdString(lines[53]), QString("Speakers"));
    QTest::mouseClick(run.Form().Ctl<QToolButton>("SpBtnStop"), Qt::LeftButton);
    QCOMPARE(server_->Pactl("unload-module " + module), std::string("ok"));
    QVERIFY(Listed("Speakers", false));
  }

  // Two sinks the server describes alike: the lists tell them apart, the one picked plays, the
  // file keeps its own index and name, and the next start plays on it again.
  void ofTwoSinksDescribedAlikeThePickedOnePlays() {
    const qvtest::TempDir dir;
    const auto props = dir / "Quintavel4Properties";
    QVERIFY(SavePropFile(props, DefaultPropLines()));
    std::vector<std::string> modules;
    for (const char* sink : {"qv_alike_a", "qv_alike_b"}) {
      modules.push_back(server_->Pactl(std::string("load-module module-null-sink sink_name=") + sink +
                                       " sink_properties=device.description=Speakers"));
      QVERIFY(!modules.back().empty());
    }
    const std::string second = "Speakers (qv_alike_b)";
    QVERIFY(Listed(second));
    QVERIFY(IndexOf(AudioOutputNames(), "Speakers (qv_alike_a)") >= 0);
    QCOMPARE(IndexOf(AudioOutputNames(), "Speakers"), -1);
    const int picked = IndexOf(AudioOutputNames(), second);
    {
      Run first(props);
      QVERIFY(qvtest::ApplyChoice(first.Form(), "CBoxPlay", picked));
      QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{"qv_alike_b"}, 10000);
      QCOMPARE(first.Playing(), QString::fromStdString(second));
      const TPropLines lines = first.Quit();
      QCOMPARE(QString::fromStdString(lines[28]), QString::number(picked));
      QCOMPARE(QString::fromStdString(lines[53]), QString::fromStdString(second));
    }
    {
      Run again(props);
      QCOMPARE(again.Playing(), QString::fromStdString(second));
      QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{"qv_alike_b"}, 10000);
      QCOMPARE(PropertiesShows(again.Form()), QString::fromStdString(second));
    }
    {
      // A file written while one of them was there keeps the plain description: its index tells.
      TPropLines lines = LoadPropFile(props).Lines;
      lines[53] = "Speakers";
      QVERIFY(SavePropFile(props, lines));
      Run older(props);
      QCOMPARE(older.Playing(), QString::fromStdString(second));
      QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{"qv_alike_b"}, 10000);
      QCOMPARE(QString::fromStdString(older.Quit()[53]), QString::fromStdString(second));
    }
    for (const std::string& m : modules) QCOMPARE(server_->Pactl("unload-module " + m), std::string("ok"));
    QVERIFY(Listed(second, false));
  }

  // Rec pressed at once after the OK that changed the record device, before the apply's first
  // tick and while it is busy: no busy message; the take starts once the apply has set the new
  // device, and records from it.
  void recAtOnceAfterOkRecordsFromTheNewDevice_data() {
    QTest::addColumn<int>("ticks");
    QTest::newRow("before the first tick") << 0;
    QTest::newRow("while the apply is busy") << 3;
  }
  void recAtOnceAfterOkRecordsFromTheNewDevice() {
    QFETCH(int, ticks);
    const qvtest::TempDir dir;
    const auto props = dir / "Quintavel4Properties";
    QVERIFY(SavePropFile(props, DefaultPropLines()));
    Run run(props);
    TFormMain& form = run.Form();
    const std::string monitor = std::string("Monitor of ") + Server::kSecondName;
    const int index = IndexOf(AudioInputNames(), monitor);
    QVERIFY(index > 0);
    const auto take = dir / "take.wav";
    run.window.dialogs.files.push_back(take.string());
    form.FormProp->open();
    auto* box = form.FormProp->findChild<QComboBox*>("CBoxRec");
    box->setCurrentIndex(index);
    emit box->activated(index);
    QTest::mouseClick(form.FormProp->findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return form.PropApply().TimerPropTag >= ticks; }, 10000));
    QCOMPARE(form.App.Progress, ticks > 0);
    QTest::mouseClick(form.Ctl<QToolButton>("SpBtnRec"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.PropApply().TimerProp->isActive(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(run.window.dialogs.files.empty(), 10000);  // Rec asked for the file
    QTest::mouseClick(form.Ctl<QToolButton>("SpBtnPlay"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.Record().Recorder().FramesWritten() > 4410, 20000);
    QCOMPARE(SourcesHeardFrom(), Names{std::string(Server::kSecondSink) + ".monitor"});
    QTest::mouseClick(form.Ctl<QToolButton>("SpBtnStop"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!form.Record().RecordingFileOpen(), 20000);
    for (const std::string& shown : run.window.dialogs.shown)
      QVERIFY2(shown.find("busy") == std::string::npos, shown.c_str());
    QVERIFY(std::filesystem::file_size(take) > 44 + 4410 * 4);
  }
};

QTEST_MAIN(DeviceChoiceTest)
#include "device_choice_uitest.moc"
