// A sound server's loss, on a PulseAudio server of the test's own: the program's own pause holds
// the song, the audio file and the beat players together, also while a take records; each return
// resumes them in step and takes the loss's one notice away. A play device lost with no other
// left is told as such, and the sound comes back by itself with the next device.
#include <QTest>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../record/fake_capture.h"
#include "../audio_fixtures.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "audio/io/server/audio_devices.h"
#include "audio/io/server/server_watch.h"
#include "audio/track0_player.h"
#include "audio/ui/sound_server_link.h"
#include "device_window.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "command_output.h"
#include "sinks_played_to.h"
#include "song/song_lock.h"

using namespace qv;
using Server = qvtest::OwnPulseServer;
using qvtest::SinksPlayedTo;
using Names = std::vector<std::string>;

namespace {

constexpr int kRate = 44100;

// A window over the server's devices with a long tone opened on track 0.
struct Run {
  qvtest::TempDir files;
  TEmbeddedSynth synth{""};
  TAudioEngine engine{synth};
  TMidiOutputs midi{TMidiApi::Alsa, &synth};
  qvtest::DeviceWindow window;
  TSoundServerLink link;

  Run()
      : window(midi,
               [&](TFormServices& s) {
                 s.AudioOutputs = [] { return AudioOutputNames(); };
                 s.AudioInputs = [] { return AudioInputNames(); };
                 s.AudioGraph = &engine;
               }),
        link(*window.form) {
    Form().Devices.AudioOutputAlive = [this] { return engine.Running() && !engine.StreamFailed(); };
    Form().show();
    Form().TimerMess->stop();
    const std::string tone = (files / "tone.wav").string();
    QVERIFY(qvtest::WriteSound(tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2,
                               qvtest::Sine(440, kRate, 120 * kRate, 2, 0.3f)));
    window.dialogs.files.push_back(tone);
    Form().SpBtnOpenFile0Click(0);
  }
  ~Run() {
    if (window.form) window.form->HaltSequencer();
    window.form.reset();
    engine.Stop();
  }
  TFormMain& Form() { return *window.form; }
  // How far the song's clock is ahead of the audio file, in seconds.
  double Lead() { return Form().App.Transport.iTimeSec - double(Form().Track0Player->PositionFrames()) / kRate; }
};

}  // namespace

class ServerLossTest : public QObject {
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

  void theSongAndTheAudioFileStayTogetherOverEachLoss_data() {
    QTest::addColumn<bool>("take");
    QTest::newRow("playing") << false;
    QTest::newRow("while a take records") << true;
  }
  // Three losses in a row: each pauses the song's clock and the audio file where they are (the
  // clock would run on by the time away), shows one notice, and the return takes it away and
  // plays both on with the clock's lead on the file as it was.
  void theSongAndTheAudioFileStayTogetherOverEachLoss() {
    QFETCH(bool, take);
    Run run;
    TFormMain& form = run.Form();
    QVERIFY(form.Track0Player);
    auto script = std::make_shared<qvtest::CaptureScript>();
    if (take) {
      // A take whose input is no client of the server: it goes on while the server is away.
      form.Recorder().SetFactories(qvtest::FakeCaptureFactory(script), MakeSndRecordFile);
      run.window.dialogs.files.push_back((run.files / "take").string());
      run.window.dialogs.filters.push_back(1);
      form.SpBtnRecClick();
    }
    form.SpBtnPlayClick();
    QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive(), 10000);
    QCOMPARE(form.App.Transport.Recording, take);
    QTRY_VERIFY_WITH_TIMEOUT(form.App.Transport.iTimeSec >= 2, 20000);
    for (int loss = 1; loss <= 3; ++loss) {
      const double lead = run.Lead();
      const std::size_t told = run.window.dialogs.shown.size();
      server_->Kill(SIGKILL);
      QTRY_VERIFY_WITH_TIMEOUT(form.App.Transport.Paused, 10000);
      QCOMPARE(run.window.dialogs.shown.size(), told + 1);
      QCOMPARE(QString::fromStdString(run.window.dialogs.notice), QString(kSoundServerAway));
      QVERIFY(!form.TimerMain->isActive());
      const int heldClock = form.App.Transport.iTimeSec;
      const std::int64_t heldFile = form.Track0Player->PositionFrames();
      QTest::qWait(4000);  // away: neither the clock nor the file moves
      QCOMPARE(form.App.Transport.iTimeSec, heldClock);
      QCOMPARE(form.Track0Player->PositionFrames(), heldFile);
      QCOMPARE(form.App.Transport.Recording, take);

      QVERIFY2(server_->Start(), "the server did not start again");
      QTRY_VERIFY_WITH_TIMEOUT(form.TimerMain->isActive() && !form.App.Transport.Paused, 10000);
      QVERIFY(run.window.dialogs.notice.empty());  // taken away with the return
      QCOMPARE(run.window.dialogs.shown.size(), told + 1);
      QTRY_VERIFY_WITH_TIMEOUT(form.App.Transport.iTimeSec >= heldClock + 2, 20000);
      QTRY_VERIFY_WITH_TIMEOUT(form.Track0Player->PositionFrames() > heldFile + kRate, 20000);
      QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kSecondSink}, 10000);
      // The clock counts whole seconds and starts its second anew at each Play, and a loaded
      // machine may hold a tick back: it may fall behind the file, but it does not gain the
      // time away on it.
      const double now = run.Lead();
      QVERIFY2(now <= lead + 1.5,
               qPrintable(QString("loss %1: the clock led the file by %2 s, now by %3 s").arg(loss).arg(lead).arg(now)));
    }
    if (take) {
      QVERIFY(form.App.Transport.Recording);
      const std::uint64_t written = form.Recorder().FramesWritten();
      QTRY_VERIFY_WITH_TIMEOUT(form.Recorder().FramesWritten() > written, 10000);  // the take goes on
    }
    form.SpBtnStopClick();
  }

  // The last sink goes: no play device is left, which is told once, and no default device is
  // promised; a new sink: the sound is back on it by itself.
  void aLostPlayDeviceIsToldForWhatIsLeft() {
    Run run;
    TFormMain& form = run.Form();
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kSecondSink}, 10000);
    // Unloads the null sink's module (pactl's short list: the module's number first).
    const auto unload = [this](const char* sink) {
      std::istringstream modules(qvtest::CommandOutput("pactl list short modules 2>/dev/null"));
      for (std::string line; std::getline(modules, line);)
        if (line.find(std::string("sink_name=") + sink + " ") != std::string::npos)
          return server_->Pactl("unload-module " + line.substr(0, line.find('\t'))) == "ok";
      return false;
    };
    // The server itself moves the stream of a sink that goes to another one: nothing is lost.
    QVERIFY(unload(Server::kSecondSink));
    QTRY_COMPARE_WITH_TIMEOUT(SinksPlayedTo(), Names{Server::kFirstSink}, 10000);
    const std::size_t before = run.window.dialogs.shown.size();
    form.TimerAudioWatchTimer();
    QCOMPARE(run.window.dialogs.shown.size(), before);
    // The last sink goes: the stream ends, and no default device is promised.
    QVERIFY(unload(Server::kFirstSink));
    QTRY_VERIFY_WITH_TIMEOUT((form.TimerAudioWatchTimer(), run.window.dialogs.shown.size() > before), 10000);
    const QString told = QString::fromStdString(run.window.dialogs.shown.back());
    QVERIFY2(told.contains("stopped working, and no other play device is left: nothing can be heard now."),
             qPrintable(told));
    QVERIFY2(!told.contains("default device now"), qPrintable(told));
    QVERIFY(SinksPlayedTo().empty());
    const std::size_t toldOnce = run.window.dialogs.shown.size();
    QVERIFY(server_->Pactl("load-module module-null-sink sink_name=qv_own_late sink_properties=device.description=Late") != "");
    QTRY_VERIFY_WITH_TIMEOUT((form.TimerAudioWatchTimer(), SinksPlayedTo() == Names{"qv_own_late"}), 10000);
    QCOMPARE(run.window.dialogs.shown.size(), toldOnce);  // told once per loss
  }
};

QTEST_MAIN(ServerLossTest)
#include "server_loss_uitest.moc"
