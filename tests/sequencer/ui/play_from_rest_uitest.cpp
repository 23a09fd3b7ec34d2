// Play from an output stream at rest, on every road that presses it: the button, Return, Ctrl+P,
// the lyric timing run's Continue, Play after the Properties dialog's OK, after Stop's reload of
// an effect and after the sound server's return. Each is heard on the sink's monitor, the clock
// runs, and the timing run's words are timed where the audio was at each press.
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <string>

#include "../../audio/audio_fixtures.h"
#include "../../lyrics/ui/lyrics_fixture.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "app/ui/secondary_windows.h"
#include "audio/io/audio_engine.h"
#include "audio/io/embedded_synth.h"
#include "soundserver/io/audio_devices.h"
#include "soundserver/io/server_watch.h"
#include "audio/track0_player.h"
#include "app/ui/sound_server_link.h"
#include "device_window.h"
#include "effects/ui/form_vst_eff.h"
#include "lyrics/lyrics_file.h"
#include "lyrics/ui/lyrics_part.h"
#include "missing_resource.h"
#include "own_pulse_server.h"
#include "sink_onset.h"

using namespace qv;
using Server = qvtest::OwnPulseServer;

namespace {

constexpr int kLong = 20000;  // ms: a loaded machine, sanitizers, a helper process to start
// A short rest, so that each row starts from a resting stream without waiting the program's 4 s.
constexpr double kRestAfter = 0.3;

}  // namespace

class PlayFromRestTest : public QObject {
  Q_OBJECT

  Server* server_ = nullptr;

  struct Window {
    qvtest::TempDir files;
    TEmbeddedSynth synth{""};
    TAudioEngine engine{synth};
    TMidiOutputs midi{TMidiApi::Alsa, &synth};
    std::unique_ptr<qvtest::DeviceWindow> window;
    std::unique_ptr<TSoundServerLink> link;
    std::unique_ptr<qvtest::Onset> monitor;

    Window() {
      engine.SetRestAfter(kRestAfter);
      window = std::make_unique<qvtest::DeviceWindow>(midi, [this](TFormServices& s) {
        s.AudioOutputs = [] { return AudioOutputNames(); };
        s.AudioInputs = [] { return AudioInputNames(); };
        s.AudioGraph = &engine;
      });
      Form().Devices.AudioOutputAlive = [this] { return engine.Running() && !engine.StreamFailed(); };
      link = std::make_unique<TSoundServerLink>(Form());
      Form().show();
      Form().TimerMess->stop();  // no start-up stages: their settings dialog is modal
      Form().activateWindow();
      (void)QTest::qWaitForWindowActive(&Form());
    }
    ~Window() {
      Form().Transport().SpBtnStopClick();
      link.reset();
      window->form.reset();
      engine.Stop();
    }
    TFormMain& Form() { return *window->form; }
    // The default sink's monitor, listening from now on (again after the server's return).
    void Listen() {
      monitor.reset();
      monitor = std::make_unique<qvtest::Onset>(Server::kSecondSink);
      QTest::qWait(50);  // parec connected before what it should hear
    }
    std::vector<std::string>& Shown() { return window->dialogs.shown; }
    void Click(const char* name) { QTest::mouseClick(Form().Ctl<QToolButton>(name), Qt::LeftButton); }
    QString Clock() { return Form().Ctl<QLabel>("PanelTime")->text(); }
    std::int64_t Position() { return Form().Track0Player ? Form().Track0Player->PositionFrames() : -1; }
  };

  struct Road {
    const char* what;
    std::function<bool(Window&)> before;  // set up, then wait for the stream's rest
    std::function<void(Window&)> press;
    std::function<void(Window&)> whilePlaying;
  };

  // The lyrics for a run; timing data of an earlier run removed first (its question answered Yes).
  static bool Lyrics(Window& w, const char* text) {
    if (w.Form().App.Transport.PlayAKar) {
      w.window->dialogs.answers.push_back(TDlgAnswer::Yes);
      w.Form().Lyrics().SpBtnRemoveATxtClick();
    }
    w.Form().Ctl<QPlainTextEdit>("MemoATxt")->setPlainText(text);
    return !w.Form().App.Transport.PlayAKar;
  }

  // A run in words: the division window's Continue, then the guide's, which presses Play.
  static void StartRun(Window& w) {
    TFormAddToA* addToA = w.Form().Lyrics().FormAddToA;
    qvtest::LyricsFixture::WhenShown(addToA, [addToA] {
      addToA->ComboBoxAdd->setCurrentIndex(int(ELyricMode::Words));
      addToA->findChild<QToolButton*>("SpBtnContinue")->click();
    });
    TFormGuide* guide = w.Form().Lyrics().FormGuide;
    qvtest::LyricsFixture::WhenShown(guide,
                                     [guide] { guide->findChild<QToolButton*>("SpBtnContinue")->click(); });
    w.Form().Lyrics().SpBtnAddToAClick();
    // The guide opens after the division window has closed.
    const bool running = QTest::qWaitFor([&] { return w.Form().App.AddProgress; }, kLong);
    QVERIFY2(running, ("told: " + (w.Shown().empty() ? std::string() : w.Shown().back())).c_str());
  }

  // Each press times its word where the audio is, the audio moving on between them; the Stop
  // after the last one keeps the run.
  static void TimeWordsAndStop(Window& w, const std::string& audio) {
    QVERIFY(w.Form().App.AddProgress);
    w.Form().activateWindow();
    (void)QTest::qWaitForWindowActive(&w.Form());  // the keys go to the main window again
    std::vector<std::pair<std::int64_t, std::int64_t>> around;
    std::int64_t last = w.Position();
    for (int i = 0; i < 4; ++i) {
      QTRY_VERIFY_WITH_TIMEOUT(w.Position() > last + 4410, kLong);
      const std::int64_t before = w.Position();
      PressTimingKey(w);
      last = w.Position();
      around.emplace_back(before, last);
    }
    const std::vector<TTimingPair>& pairs = w.Form().Lyrics().Run.Pairs();
    QCOMPARE(pairs.size(), around.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const std::string at = std::to_string(i) + ": " + std::to_string(pairs[i].Position) + " in " +
                             std::to_string(around[i].first) + ".." + std::to_string(around[i].second);
      QVERIFY2(pairs[i].Position >= around[i].first && pairs[i].Position <= around[i].second, at.c_str());
      if (i > 0) QVERIFY2(pairs[i].Position > pairs[i - 1].Position, at.c_str());
    }
    w.Shown().clear();
    w.Form().Transport().SpBtnStopClick();
    // The run's end is told; an effect closed for the run comes back with its own notice.
    QVERIFY2(std::count(w.Shown().begin(), w.Shown().end(), std::string(kLyricsFinished)) == 1,
             (w.Shown().empty() ? std::string("nothing told") : w.Shown().front()).c_str());
    QVERIFY(std::count(w.Shown().begin(), w.Shown().end(), std::string(kLyricsInvalid)) == 0);
    QVERIFY(std::filesystem::exists(AKarFile(audio)));
  }

  // The sound server killed; the press while it is away is held, nothing plays; then it is back.
  void AwayThenBack(Window& w, const std::function<void()>& press) {
    const std::size_t told = w.Shown().size();
    server_->Kill(SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(w.Shown().size() > told, kLong);
    QCOMPARE(QString::fromStdString(w.Shown()[told]), QString(kSoundServerAway));
    press();
    QVERIFY(!w.Form().TimerMain->isActive());
    QVERIFY(server_->Start());
    w.Listen();
  }

  static void PressTimingKey(Window& w) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &w.Form()) target = w.Form().Ctl<QPlainTextEdit>("MemoATxt");
    QTest::keyClick(target, Qt::Key_Return);
  }

 private slots:
  void initTestCase() {
    if (!Server::Installed()) QV_QSKIP_MISSING("pulseaudio is not installed");
    if (std::system("command -v parec >/dev/null 2>&1") != 0) QV_QSKIP_MISSING("parec is not installed");
    qputenv("QUINTAVEL_FXHOST", QV_FXHOST);
    server_ = new Server;
    QVERIFY2(server_->Start(), "the test's own sound server did not start");
  }
  void cleanupTestCase() {
    StopSoundServerWatch();
    delete server_;
  }

  void everyRoadPlaysFromARestingStream() {
    Window w;
    const std::string tone = (w.files / "tone.wav").string();
    QVERIFY(qvtest::WriteSound(tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                               qvtest::Sine(1000, 44100, 60 * 44100, 2, 0.5f)));
    w.window->dialogs.files.push_back(tone);
    w.Form().Track0().SpBtnOpenFile0Click(0);
    QVERIFY(w.Form().Track0Player);
    QTRY_VERIFY_WITH_TIMEOUT(w.Form().Track0Player->LengthKnown(), kLong);

    const auto always = [](Window&) { return true; };
    const Road roads[] = {
        {"the lyric timing run's Continue", [](Window& w) { return Lyrics(w, "one two three four"); },
         StartRun, [&tone](Window& w) { TimeWordsAndStop(w, tone); }},
        {"the Play button", always, [](Window& w) { w.Click("SpBtnPlay"); }, {}},
        {"Return",
         always,
         [](Window& w) {
           w.Form().Ctl<QWidget>("TrackBarMPan")->setFocus();
           QTest::keyClick(&w.Form(), Qt::Key_Return);
         },
         {}},
        {"Ctrl+P", always, [](Window& w) { QTest::keyClick(&w.Form(), Qt::Key_P, Qt::ControlModifier); }, {}},
        {"Play after the Properties dialog's OK",
         [](Window& w) {
           const int buffer = w.Form().Ctl<QComboBox>("CBoxBuffer")->currentIndex();
           return qvtest::ApplyChoice(w.Form(), "CBoxBuffer", buffer == 0 ? 1 : 0);
         },
         [](Window& w) { w.Click("SpBtnPlay"); },
         {}},
        {"Play after Stop's reload of the effect",
         [](Window& w) {
           w.window->dialogs.files.push_back(std::string(QV_FX_PLUGIN_DIR) + "/fx_gain.so");
           w.Click("SpBtnOpenVstEff");
           if (!w.Form().FormVstEff->isVisible()) return false;
           w.Click("SpBtnPlay");
           if (!QTest::qWaitFor([&] { return w.Form().TimerMain->isActive(); }, kLong)) return false;
           w.Click("SpBtnStop");  // closes the effect window; the Stop and the reload follow
           return QTest::qWaitFor(
               [&] {
                 return !w.Form().TimerMain->isActive() && !w.Form().Effect().TimerCloseVst->isActive() &&
                        w.Form().FormVstEff->isVisible() &&
                        w.Form().Ctl<QLabel>("LedVst")->property("Value").toBool();
               },
               kLong);
         },
         [](Window& w) { w.Click("SpBtnPlay"); },
         {}},
        {"Play after the sound server's return",
         always,
         [this](Window& w) { AwayThenBack(w, [&w] { w.Click("SpBtnPlay"); }); },
         {}},
        {"the timing run's Continue while the sound server is away",
         [](Window& w) { return Lyrics(w, "five six seven eight"); },
         [this](Window& w) { AwayThenBack(w, [&w] { StartRun(w); }); },
         [&tone](Window& w) { TimeWordsAndStop(w, tone); }},
    };

    for (const Road& road : roads) {
      QVERIFY2(road.before(w), road.what);
      QVERIFY2(QTest::qWaitFor([&] { return w.engine.Resting(); }, kLong), road.what);
      w.Listen();
      road.press(w);
      if (QTest::currentTestFailed()) return;
      QVERIFY2(QTest::qWaitFor([&] { return w.monitor->Heard(); }, kLong), road.what);
      QVERIFY2(w.Form().TimerMain->isActive(), road.what);
      QVERIFY2(w.Form().Track0Player && w.Form().App.Transport.PlayingA, road.what);
      QVERIFY2(QTest::qWaitFor([&] { return w.Clock() != "00:00:00"; }, kLong), road.what);
      if (road.whilePlaying) road.whilePlaying(w);
      if (QTest::currentTestFailed()) return;
      w.Form().Transport().SpBtnStopClick();
      QVERIFY2(QTest::qWaitFor([&] { return !w.Form().TimerMain->isActive(); }, kLong), road.what);
    }
  }
};

QTEST_MAIN(PlayFromRestTest)
#include "play_from_rest_uitest.moc"
