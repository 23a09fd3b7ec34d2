// A sound server that stops answering (SIGSTOP) on a server of the test's own: each command the
// user gives meanwhile leaves the window answering (its event loop is timed by a timer of its
// own), nothing crashes, the stall is told as the server's loss once it has lasted two seconds,
// and once the server answers again (SIGCONT) the sound comes back by itself.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../audio/audio_fixtures.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "app/ui/prop_staging.h"
#include "record/ui/record_part.h"
#include "app/ui/secondary_windows.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "audio/track0_player.h"
#include "app/ui/sound_server_link.h"
#include "device_window.h"
#include "loop_probe.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "server_window.h"
#include "sinks_played_to.h"

using namespace qv;
using Server = qvtest::OwnPulseServer;

namespace {

constexpr int kRate = 44100;
using Clock = std::chrono::steady_clock;

// The window's event loop's longest pause (LoopProbe). A wait for the server on the window's
// thread lasted 2 s (a take's end) to 30 s (a device lookup); a loaded machine stretches the
// window's own work (the Properties dialog's making, under the sanitizers, beside three other
// tests on two processors: 1.1 s), never to that. The goal (under 100 ms) is measured in bench/.
constexpr long kLoopGuardMs = 1500;

// The server's window with a long tone on track 0, and what the roads ask of it.
struct Run : qvtest::ServerWindow {
  bool Playing() { return Form().TimerMain->isActive() && !Form().App.Transport.Paused; }
  // The server plays the program's stream: its callbacks come and the audio file moves on.
  bool Sounds() {
    const std::uint64_t calls = engine.Callbacks();
    const std::int64_t at = Form().Track0Player->PositionFrames();
    QTest::qWait(300);
    return engine.Running() && engine.Callbacks() > calls + 5 && Form().Track0Player->PositionFrames() > at;
  }
  void ArmTake(const std::string& name) {
    window.dialogs.files.push_back((files / name).string());
    window.dialogs.filters.push_back(1);
    Form().Record().SpBtnRecClick();
  }
};

}  // namespace

class ServerStallTest : public QObject {
  Q_OBJECT

  Server* server_ = nullptr;

  struct Road {
    const char* name;
    bool playingBefore;
    std::function<void(Run&)> before;  // with the server answering
    std::function<void(Run&)> frozen;  // the user's command while the server is stopped
    bool playsAfter;                   // the song plays on by itself after the return
    int freezeMs;
    const char* sinkAfter = nullptr;   // the sink the sound is on after the return
  };

 private slots:
  void initTestCase() {
    qputenv("QUINTAVEL_FXHOST", QV_FXHOST);
    if (!Server::Installed()) QV_QSKIP_MISSING("pulseaudio is not installed");
    server_ = new Server;
    QVERIFY2(server_->Start(), "the test's own sound server did not start");
  }
  void cleanupTestCase() {
    StopSoundServerWatch();
    delete server_;
  }

  // The roads: each command given at once after the server stopped (before the watch can tell),
  // the server kept stopped past the two seconds that make it gone; one road for longer than the
  // half minute after which the server's client library gives up its answers.
  static std::vector<Road> Roads() {
    const auto play = [](Run& r) { r.Form().Transport().SpBtnPlayClick(); };
    const auto stop = [](Run& r) { r.Form().Transport().SpBtnStopClick(); };
    const auto none = [](Run&) {};
    return {
        {"Play", false, none, play, true, 4000},
        {"Stop", true, none, stop, false, 4000},
        {"Pause", true, none, [](Run& r) { r.Form().Transport().SpBtnPauseClick(); }, false, 4000},
        {"Stop while a take records", true, [](Run& r) { r.ArmTake("take1"); }, stop, false, 4000},
        {"Rec then Play", false, [](Run& r) { r.ArmTake("take2"); }, play, true, 35000},
        {"CloseRec", true, [](Run& r) { r.ArmTake("take3"); },
         [](Run& r) { r.Form().Record().SpBtnCloseRecClick(); }, true, 4000},
        {"Properties open and OK with a device change", true, none,
         [](Run& r) {  // the apply goes on while the server is stopped
           r.Form().FormProp->open();
           auto* box = r.Form().FormProp->findChild<QComboBox*>("CBoxPlay");
           const int other = box->findText(Server::kFirstName);
           QVERIFY(other >= 0);
           box->setCurrentIndex(other);
           emit box->activated(other);
           QTest::mouseClick(r.Form().FormProp->findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
         },
         true, 4000, Server::kFirstSink},
        {"choosing an effect", true, none,
         [](Run& r) {
           r.window.dialogs.files.push_back(std::string(QV_FX_PLUGIN_DIR) + "/fx_gain.so");
           r.Form().Ctl<QToolButton>("SpBtnOpenVstEff")->click();
         },
         false, 4000},
        {"opening an audio file", true, none,
         [](Run& r) {
           r.window.dialogs.files.push_back(r.tone);
           r.Form().Track0().SpBtnOpenFile0Click(0);
         },
         false, 4000},
    };
  }
  void aStoppedServerNeverHoldsTheWindow_data() {
    QTest::addColumn<int>("index");
    const std::vector<Road> roads = Roads();
    for (std::size_t i = 0; i < roads.size(); ++i) QTest::newRow(roads[i].name) << static_cast<int>(i);
  }
  void aStoppedServerNeverHoldsTheWindow() {
    QFETCH(int, index);
    const Road road = Roads()[static_cast<std::size_t>(index)];
    {
      Run run;
      TFormMain& form = run.Form();
      road.before(run);
      if (road.playingBefore) {
        form.Transport().SpBtnPlayClick();
        QTRY_VERIFY2_WITH_TIMEOUT(run.Playing(), road.name, 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(run.Sounds(), road.name, 10000);
      }
      const std::size_t told = run.window.dialogs.shown.size();
      qvtest::LoopProbe probe;
      server_->Freeze();
      road.frozen(run);
      QTest::qWait(road.freezeMs);
      QCOMPARE(QString::fromStdString(run.window.dialogs.notice), QString(kSoundServerAway));
      const long frozenGap = probe.LongestMs();
      server_->Thaw();
      // A server woken after half a minute on a loaded machine has been seen to die a moment
      // later (the test's, not the program's): it is started again, and the program's return
      // from a lost server is the road then.
      const auto revive = [this, &road] {
        if (server_->Alive()) return;
        qInfo("%s: the test's own server ended after its thaw and is started again", road.name);
        QVERIFY(server_->Start());
      };
      QTRY_VERIFY2_WITH_TIMEOUT((revive(), run.window.dialogs.notice.empty()), road.name, 15000);
      if (road.playsAfter) {
        QTRY_VERIFY2_WITH_TIMEOUT((revive(), run.Playing()), road.name, 15000);
      } else {
        if (form.App.Transport.Paused || !form.TimerMain->isActive()) form.Transport().SpBtnPlayClick();
        QTRY_VERIFY2_WITH_TIMEOUT((revive(), run.Playing()), road.name, 15000);
      }
      QTRY_VERIFY2_WITH_TIMEOUT((revive(), run.Sounds()), road.name, 15000);
      QTRY_VERIFY2_WITH_TIMEOUT(!form.PropApply().TimerProp->isActive() && !form.App.Progress, road.name, 15000);
      if (road.sinkAfter) QTRY_COMPARE_WITH_TIMEOUT(qvtest::SinksPlayedTo(), std::vector<std::string>{road.sinkAfter}, 15000);
      // The return too: the new stream opens on the engine's thread, however slowly the server
      // that just woke answers.
      const long gap = probe.LongestMs();
      qInfo("%s: the window's longest gap %ld ms while the server was stopped, %ld ms in all", road.name,
            frozenGap, gap);
      QVERIFY2(gap < kLoopGuardMs, qPrintable(QString("%1: the window waited %2 ms").arg(road.name).arg(gap)));
      // What the user saw besides the notice: a take's own news only.
      for (std::size_t i = told; i < run.window.dialogs.shown.size(); ++i)
        qInfo("%s: told \"%s\"", road.name, run.window.dialogs.shown[i].c_str());
      form.Transport().SpBtnStopClick();
      if (form.Record().RecordingFileOpen()) form.Record().SpBtnCloseRecClick();
    }
  }

  // Closing the program while the server is stopped: the window goes at once.
  void closingWhileTheServerIsStopped() {
    auto run = std::make_unique<Run>();
    run->Form().Transport().SpBtnPlayClick();
    QTRY_VERIFY_WITH_TIMEOUT(run->Playing(), 10000);
    qvtest::LoopProbe probe;
    server_->Freeze();
    const auto begin = Clock::now();
    run->Form().close();
    run->window.form.reset();
    const long closeMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count());
    qInfo("the window closed in %ld ms", closeMs);
    QVERIFY2(closeMs < kLoopGuardMs, qPrintable(QString("the close waited %1 ms").arg(closeMs)));
    QVERIFY(probe.LongestMs() < kLoopGuardMs);
    server_->Thaw();
    run.reset();
  }
};

QTEST_MAIN(ServerStallTest)
#include "server_stall_uitest.moc"
