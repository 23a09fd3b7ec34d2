// Two sinks the server describes alike ("Twins"), on a PulseAudio server of the test's own: the
// list tells them apart by the server's names, and the one chosen (and its monitor, to record
// from) is found again after the other has gone, at the next start from the same properties file
// (also one written before the file kept the server's names) and after the server's return; a
// chosen device that is gone is told in the status line, and the take records from the device the
// list shows. After the return the play list shows the server's default first by its name now,
// and choosing it keeps what plays.
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <string>

#include "project/prop_file.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "record/ui/record_part.h"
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
using Server = OwnPulseServer;
using Run = ServerWindowRun;

namespace {

constexpr const char* kTwinLoad =
    "load-module module-null-sink sink_name=qv_twin_a "
    "sink_properties=device.description=Twins";
const std::string kChosen = "Twins (qv_twin_b)";
const std::string kChosenMonitor = "Monitor of Twins (qv_twin_b.monitor)";

// Records a moment with Rec and Play and tells which sources the take heard meanwhile; the
// take goes on when keep.
Names TakeHears(Run& run, const std::filesystem::path& file, bool keep = false) {
  TFormMain& form = run.Form();
  run.window.dialogs.files.push_back(file.string());
  QTest::mouseClick(form.Ctl<QToolButton>("SpBtnRec"), Qt::LeftButton);
  if (!QTest::qWaitFor([&] { return run.window.dialogs.files.empty(); }, 10000)) return {"no file asked"};
  QTest::mouseClick(form.Ctl<QToolButton>("SpBtnPlay"), Qt::LeftButton);
  if (!QTest::qWaitFor([&] { return form.Record().Recorder().FramesWritten() > 4410; }, 20000))
    return {"nothing recorded"};
  const Names heard = SourcesHeardFrom();
  if (!keep) {
    QTest::mouseClick(form.Ctl<QToolButton>("SpBtnStop"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !form.Record().RecordingFileOpen(); }, 20000)) return {"the take did not end"};
  }
  return heard;
}

bool Choose(Run& run, const char* list, const std::string& name) {
  const int at = run.Form().Ctl<QComboBox>(list)->findText(QString::fromStdString(name));
  return at >= 0 && ApplyChoice(run.Form(), list, at);
}

}  // namespace

class DeviceTwinsTest : public QObject {
  Q_OBJECT

  Server* server_ = nullptr;

 private slots:
  void initTestCase() {
    if (!Server::Installed()) QV_QSKIP_MISSING("pulseaudio is not installed");
    server_ = new Server;
    // The chosen twin is there at every start of the server; the other one the test loads.
    server_->AddStartLines(
        "load-module module-null-sink sink_name=qv_twin_b sink_properties=device.description=Twins");
    QVERIFY2(server_->Start(), "the test's own sound server did not start");
  }
  void cleanupTestCase() {
    StopSoundServerWatch();
    delete server_;
  }

  void theChosenTwinPlaysAndRecordsAfterItsTwinWentARestartAndAReturn() {
    const TempDir dir;
    const auto props = dir / "Quintavel4Properties";
    QVERIFY(SavePropFile(props, DefaultPropLines()));
    const std::string twin = server_->Pactl(kTwinLoad);
    QVERIFY(!twin.empty());
    QVERIFY(Listed(kChosen));
    {
      Run first(props);
      QVERIFY(Choose(first, "CBoxPlay", kChosen));
      QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{"qv_twin_b"}, 10000);
      QCOMPARE(first.Status(), QString::fromStdString("The sound plays on \"" + kChosen + "\" now."));
      QVERIFY(Choose(first, "CBoxRec", kChosenMonitor));
      QCOMPARE(first.Status(),
               QString::fromStdString("Recording takes its sound from \"" + kChosenMonitor + "\" now."));
      const TPropLines lines = first.Quit();
      QCOMPARE(lines[53], kChosen);
      QCOMPARE(lines[55], std::string("qv_twin_b"));
      QCOMPARE(lines[54], kChosenMonitor);
      QCOMPARE(lines[56], std::string("qv_twin_b.monitor"));

      // The twin goes: the lists show the chosen devices by their bare names; the sound stays.
      first.Form().Ctl<QLabel>("PanelMess")->clear();
      QCOMPARE(server_->Pactl("unload-module " + twin), std::string("ok"));
      QTRY_COMPARE_WITH_TIMEOUT(first.Playing(), QString("Twins"), 10000);
      QTRY_COMPARE_WITH_TIMEOUT(first.Recording(), QString("Monitor of Twins"), 10000);
      QCOMPARE(SinksPlayedTo(), Names{"qv_twin_b"});
      QCOMPARE(first.Status(), QString());  // the same devices: nothing to tell
    }

    // The next start reads the names written while the twin was there.
    Run second(props);
    QCOMPARE(second.Playing(), QString("Twins"));
    QCOMPARE(second.Recording(), QString("Monitor of Twins"));
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{"qv_twin_b"}, 10000);
    QVERIFY2(!second.Status().contains("not there"), qPrintable(second.Status()));
    QCOMPARE(TakeHears(second, dir / "take1.wav"), Names{"qv_twin_b.monitor"});

    // A take runs while the server goes and comes back, its default another sink then.
    QCOMPARE(server_->Pactl("set-default-sink qv_twin_b"), std::string("ok"));
    QVERIFY(DefaultListedFirst("Twins"));
    QTRY_COMPARE_WITH_TIMEOUT(second.Form().Ctl<QComboBox>("CBoxPlay")->itemText(0), QString("Twins"), 10000);
    QCOMPARE(TakeHears(second, dir / "take2.wav", true), Names{"qv_twin_b.monitor"});
    const std::size_t told = second.window.dialogs.shown.size();
    server_->Kill(SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(second.window.dialogs.shown.size() > told, 10000);
    QVERIFY(server_->Start());
    QTRY_VERIFY_WITH_TIMEOUT(second.window.dialogs.notice != kSoundServerAway,
                             10000);  // it heard of the return
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{"qv_twin_b"}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(SourcesHeardFrom(), Names{"qv_twin_b.monitor"}, 10000);
    QVERIFY(second.Form().Record().RecordingFileOpen());
    QCOMPARE(second.Playing(), QString("Twins"));
    QCOMPARE(second.Recording(), QString("Monitor of Twins"));
    // The list shows the server's default now first, by its name now.
    QTRY_COMPARE_WITH_TIMEOUT(second.Form().Ctl<QComboBox>("CBoxPlay")->itemText(0),
                              QString(Server::kSecondName), 10000);
    QTest::mouseClick(second.Form().Ctl<QToolButton>("SpBtnStop"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!second.Form().Record().RecordingFileOpen(), 20000);

    // Entry 0 chosen: the default plays, and the file keeps the default.
    QVERIFY(ApplyChoice(second.Form(), "CBoxPlay", 0));
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kSecondSink}, 10000);
    const TPropLines lines = second.Quit();
    QCOMPARE(lines[28], std::string("0"));
    QCOMPARE(lines[53], std::string("0"));
    QCOMPARE(lines[55], std::string("0"));
  }

  // The twin chosen is not there when the server comes back: the status line tells where the
  // sound plays and records now, the lists show it, and the take that ran from it ends, telling
  // so, instead of recording another device's silence.
  void aChosenTwinGoneAtTheServersReturnIsTold() {
    const TempDir dir;
    const auto props = dir / "Quintavel4Properties";
    QVERIFY(SavePropFile(props, DefaultPropLines()));
    const std::string twin = server_->Pactl(kTwinLoad);
    QVERIFY(!twin.empty());
    QVERIFY(Listed("Twins (qv_twin_a)"));
    Run run(props);
    QVERIFY(Choose(run, "CBoxPlay", "Twins (qv_twin_a)"));
    QVERIFY(Choose(run, "CBoxRec", "Monitor of Twins (qv_twin_a.monitor)"));
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{"qv_twin_a"}, 10000);
    QCOMPARE(TakeHears(run, dir / "take.wav", true), Names{"qv_twin_a.monitor"});
    const std::size_t told = run.window.dialogs.shown.size();
    server_->Kill(SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(run.window.dialogs.shown.size() > told, 10000);
    QVERIFY(server_->Start());  // without the twin the test loaded
    QTRY_VERIFY_WITH_TIMEOUT(!run.Form().Record().RecordingFileOpen(), 20000);
    bool takeEndTold = false;
    for (std::size_t i = told; i < run.window.dialogs.shown.size(); ++i)
      takeEndTold = takeEndTold || run.window.dialogs.shown[i].find("Recording stopped") != std::string::npos;
    QVERIFY(takeEndTold);
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kSecondSink}, 10000);
    QCOMPARE(run.Playing(), QString(Server::kSecondName));
    QCOMPARE(run.Recording(), QString(Server::kSourceName));
    QCOMPARE(run.Status(),
             QString("The audio play device \"Twins (qv_twin_a)\" is not there: the sound plays on "
                     "\"%1\" now. The audio record device \"Monitor of Twins (qv_twin_a.monitor)\" is not "
                     "there: recording takes its sound from \"%2\" now.")
                 .arg(Server::kSecondName, Server::kSourceName));
    // The file still names the choice, for when it is back.
    const TPropLines lines = run.Quit();
    QCOMPARE(lines[55], std::string("qv_twin_a"));
    QCOMPARE(lines[56], std::string("qv_twin_a.monitor"));
  }

  // A file that names a twin by the name shown beside its twin: an older file without the
  // server's names finds it by that name; one whose device is gone plays and records on the
  // defaults, which the list shows and the status line tells, and the take hears what is shown.
  void aStartFindsTheTwinOrTellsItIsGone_data() {
    QTest::addColumn<QString>("play");
    QTest::addColumn<QString>("playId");
    QTest::addColumn<QString>("rec");
    QTest::addColumn<QString>("recId");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sink");
    QTest::addColumn<QString>("recShown");
    QTest::addColumn<QString>("source");
    QTest::newRow("an older file") << QString::fromStdString(kChosen) << "0"
                                   << QString::fromStdString(kChosenMonitor) << "0"
                                   << "Twins"
                                   << "qv_twin_b"
                                   << "Monitor of Twins"
                                   << "qv_twin_b.monitor";
    QTest::newRow("the twin chosen is gone") << "Twins (qv_twin_gone)"
                                             << "qv_twin_gone"
                                             << "Monitor of Twins (qv_twin_gone.monitor)"
                                             << "qv_twin_gone.monitor" << Server::kSecondName
                                             << Server::kSecondSink << Server::kSourceName << Server::kSource;
  }
  void aStartFindsTheTwinOrTellsItIsGone() {
    QFETCH(QString, play);
    QFETCH(QString, playId);
    QFETCH(QString, rec);
    QFETCH(QString, recId);
    QFETCH(QString, shown);
    QFETCH(QString, sink);
    QFETCH(QString, recShown);
    QFETCH(QString, source);
    const TempDir dir;
    const auto props = dir / "Quintavel4Properties";
    TPropLines lines = DefaultPropLines();
    lines[28] = "2";
    lines[29] = "3";
    lines[53] = play.toStdString();
    lines[55] = playId.toStdString();
    lines[54] = rec.toStdString();
    lines[56] = recId.toStdString();
    QVERIFY(SavePropFile(props, lines));
    Run run(props);
    QCOMPARE(run.Playing(), shown);
    QCOMPARE(run.Recording(), recShown);
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{sink.toStdString()}, 10000);
    if (shown == "Twins") {
      QVERIFY2(!run.Status().contains("not there"), qPrintable(run.Status()));
    } else {
      QCOMPARE(run.Status(),
               QString("The audio play device \"%1\" is not there: the sound plays on \"%2\" now. "
                       "The audio record device \"%3\" is not there: recording takes its sound from "
                       "\"%4\" now.")
                   .arg(play, shown, rec, recShown));
    }
    QCOMPARE(TakeHears(run, dir / "take.wav"), Names{source.toStdString()});
  }
};

QTEST_MAIN(DeviceTwinsTest)
#include "device_twins_uitest.moc"
