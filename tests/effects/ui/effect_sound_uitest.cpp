// What is heard of track 0 while an effect's helper is slow to answer, rendered through the
// program's own audio graph: the audio file plays on without the effect while the effect
// loads (chosen, or reloaded by a Stop), and through it once it answers; an LV2 effect's control
// moved in its panel.
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QSpinBox>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "../../audio/audio_fixtures.h"
#include "app/ui/form_main.h"
#include "audio/io/audio_engine.h"
#include "audio/track0_player.h"
#include "effects/io/fx_proxy.h"
#include "effects/ui/form_vst_eff.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/ui/transport_part.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"
#include "window_services.h"

using namespace qv;

namespace {

constexpr int kLoad = 120000;  // ms: 8 s of a processor, on a busy machine under sanitizers

struct Fixture {
  qvtest::TempDir dir;
  qvtest::ScriptedDialogs dialogs;
  int kills = 0;
  TEmbeddedSynth synth{""};
  TAudioEngine graph{synth};
  std::unique_ptr<TFormMain> form;

  Fixture() {
    qputenv("QUINTAVEL_FXHOST", QV_FXHOST);
    graph.PrepareOffline(256);
    TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
    s.AudioGraph = &graph;
    form = std::make_unique<TFormMain>(std::move(s));
    // The test renders the graph itself: no device stream may render it beside the test.
    form->Devices.OpenAudioOutput = [](const std::string&) { return std::string(); };
    form->Devices.OpenAudioOutputLater = nullptr;
    form->Devices.OutputFlowing = nullptr;
    form->show();
    form->TimerMess->stop();
  }
  ~Fixture() {
    if (form) form->Transport().HaltSequencer();
  }
  TFormVstEff* Eff() { return form->FormVstEff; }
  bool Loading() { return form->Ctl<QLabel>("LedVst")->property("Loading").toBool(); }
  bool Led() { return form->Ctl<QLabel>("LedVst")->property("Value").toBool(); }
  void Click(const char* name) { QTest::mouseClick(form->Ctl<QToolButton>(name), Qt::LeftButton); }
  void OpenTone() {
    const auto path = dir / "tone.wav";
    qvtest::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, qvtest::Sine(1000, 44100, 44100 * 20, 2));
    dialogs.files.push_back(path.string());
    form->Track0().SpBtnOpenFile0Click(0);
  }
  void Choose(const std::string& name) {
    dialogs.files.push_back(std::string(QV_FX_PLUGIN_DIR) + "/fx_" + name + ".so");
    Click("SpBtnOpenVstEff");
  }
  // Track 0's level over the second half of what is rendered.
  double Level(double seconds = 0.4) {
    const auto frames = static_cast<unsigned>(seconds * 44100);
    std::vector<float> out(2 * frames), left(frames);
    for (unsigned at = 0; at < frames; at += 256) graph.RenderOffline(out.data() + 2 * at, std::min(256u, frames - at));
    for (unsigned i = 0; i < frames; ++i) left[i] = out[2 * i];
    return qvtest::LevelDb(left.data() + frames / 2, frames - frames / 2);
  }
  // Once the effect answers, its results are waited for as an offline render does.
  bool AwaitEffect() {
    if (!QTest::qWaitFor([this] { return Led() && !Loading(); }, kLoad)) return false;
    if (!Eff()->Effect()) return false;
    Eff()->Effect()->SetWaitForResults(true);
    return true;
  }
};

}  // namespace

class EffectSoundTest : public QObject {
  Q_OBJECT

 private slots:
  // A plug-in that spends 8 s of the processor at its open (a large model being built): the
  // file plays dry while it loads, through the gain of 0.5 once it is in, dry again while a
  // Stop's reload of it runs (Play pressed meanwhile), and through it after that.
  void theAudioFilePlaysWhileASlowEffectLoads() {
    Fixture f;
    f.OpenTone();
    QVERIFY(f.form->Track0Player->IsOpen());
    f.Click("SpBtnPlay");
    QVERIFY(f.form->Playing());
    const double dry = f.Level();
    QVERIFY2(dry > -20, std::to_string(dry).c_str());
    f.Click("SpBtnStop");

    f.Choose("slow_open");
    QVERIFY(f.Eff()->isVisible());
    QVERIFY(f.Loading());
    f.Click("SpBtnPlay");
    QVERIFY(f.form->Playing());
    QVERIFY2(f.Loading(), "the slow plug-in answered at once: the case shows nothing");
    QVERIFY2(std::abs(f.Level() - dry) < 1.0, "silent or changed while the effect loads");
    QVERIFY2(f.AwaitEffect(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    f.Level(0.1);  // the crossfade into the effect
    QVERIFY2(std::abs(f.Level() - (dry - 6.02)) < 1.0, "the effect is not heard once it answers");

    // Stop closes the effect; its reload after the stop loads the slow plug-in again.
    f.Click("SpBtnStop");
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->Playing() && f.Loading(), 20000);
    f.Click("SpBtnPlay");
    QVERIFY(f.form->Playing());
    QVERIFY2(f.Loading(), "the reload answered at once: the case shows nothing");
    QVERIFY2(std::abs(f.Level() - dry) < 1.0, "silent or changed while the effect reloads");
    QVERIFY2(f.AwaitEffect(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    f.Level(0.1);
    QVERIFY2(std::abs(f.Level() - (dry - 6.02)) < 1.0, "the reloaded effect is not heard");
    f.Click("SpBtnStop");
  }

  // Our LV2 gain chosen from the list plays the file at its gain of 0.5; its slider moved to
  // 0.25 halves what is heard once more.
  void anLv2ControlMovedChangesTheSound() {
    struct TLv2Path {  // our bundles alone, for this case only
      TLv2Path() { qputenv("LV2_PATH", QV_LV2_TEST_DIR); }
      ~TLv2Path() { qunsetenv("LV2_PATH"); }
    } lv2;
    Fixture f;
    f.OpenTone();
    f.Click("SpBtnPlay");
    const double dry = f.Level();
    QVERIFY2(dry > -20, std::to_string(dry).c_str());
    f.Click("SpBtnStop");
    f.dialogs.picks.push_back("Test gain");
    f.Click("SpBtnOpenVstEff");
    QVERIFY2(f.AwaitEffect(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    f.Click("SpBtnPlay");
    f.Level(0.1);  // the crossfade into the effect
    QVERIFY2(std::abs(f.Level() - (dry - 6.02)) < 1.0, "the effect is not heard");
    QSlider* slider = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (slider = f.Eff()->findChild<QSlider*>("Control_gain")) != nullptr; }, kLoad));
    slider->setValue(slider->maximum() / 4);
    f.Level(0.1);  // the plug-in's own smoothing, were there any
    QVERIFY2(std::abs(f.Level() - (dry - 12.04)) < 1.0, "the control's move is not heard");
    f.Click("SpBtnStop");
  }

  // Our LV2 bundle that writes down the time:Position it hears, on each road of the transport:
  // Play from the start, Pause, Play on from there, a tempo changed while it plays, and Stop,
  // whose reload hears the song stopped at its start.
  void anLv2EffectHearsEachRoadOfTheTransport() {
    struct TLv2Env {  // our bundles alone, and the bundle's log, for this case only
      explicit TLv2Env(const std::string& log) {
        qputenv("LV2_PATH", QV_LV2_TEST_DIR);
        qputenv("QV_TEST_LV2_LOG", log.c_str());
      }
      ~TLv2Env() {
        qunsetenv("LV2_PATH");
        qunsetenv("QV_TEST_LV2_LOG");
      }
    };
    Fixture f;
    const std::string log = (f.dir / "told.txt").string();
    TLv2Env env(log);
    f.dialogs.picks.push_back("Test time");
    f.Click("SpBtnOpenVstEff");
    QVERIFY2(f.AwaitEffect(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    // What the plug-in heard last, once the blocks after the road have been through it.
    const auto heard = [&] {
      f.Level(0.1);
      std::ifstream in(log);
      std::string line, last;
      while (std::getline(in, line)) last = line;
      return last;
    };
    // frame speed bar barBeat beat beatsPerBar beatUnit bpm, and the beat a step is a quarter of.
    struct THeard {
      long long frame = -1;
      double speed = -1, beat = -1, bpm = -1;
    };
    const auto parse = [](const std::string& line) {
      THeard h;
      std::istringstream in(line);
      std::string word, bar, barBeat, perBar, unit;
      in >> word >> h.frame >> h.speed >> bar >> barBeat >> h.beat >> perBar >> unit >> h.bpm;
      return word == "position" && perBar == "4" && unit == "4" ? h : THeard{};
    };
    QCOMPARE(heard(), std::string("position 0 0 0 0 0 4 4 90"));  // loaded, the song at rest

    f.Click("SpBtnPlay");
    QVERIFY(f.form->Playing());
    QCOMPARE(heard(), std::string("position 0 1 0 0 0 4 4 90"));
    // A few steps, however late a loaded machine runs the step timer.
    QVERIFY(QTest::qWaitFor([&] { return f.form->Transport().SequencerClock().Sequencer().State().StepNr >= 3; }, kLoad));
    f.Click("SpBtnPause");
    const THeard paused = parse(heard());
    QCOMPARE(paused.speed, 0.0);
    QCOMPARE(paused.bpm, 90.0);
    QVERIFY2(paused.frame > 0, "paused where it started");
    // A whole number of steps in, a step a quarter of a beat, the beat's frames at 90 bpm.
    QVERIFY(std::abs(paused.beat * 4 - std::round(paused.beat * 4)) < 1e-6);
    QVERIFY(std::abs(paused.frame - paused.beat * 44100 * 60 / 90) < 1);

    f.Click("SpBtnPlay");
    const THeard resumed = parse(heard());
    QCOMPARE(resumed.speed, 1.0);
    QCOMPARE(resumed.frame, paused.frame);

    f.form->Ctl<QSpinBox>("UpDBPM1")->setValue(120);
    const THeard faster = parse(heard());
    QCOMPARE(faster.speed, 1.0);
    QCOMPARE(faster.bpm, 120.0);
    QVERIFY2(faster.beat >= resumed.beat, "the song went back");
    QVERIFY(std::abs(faster.frame - faster.beat * 44100 * 60 / 120) < 1);

    f.Click("SpBtnStop");  // the effect is reloaded after the stop
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->Playing(), 20000);
    QVERIFY2(f.AwaitEffect(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    QCOMPARE(heard(), std::string("position 0 0 0 0 0 4 4 120"));
  }
};

QTEST_MAIN(EffectSoundTest)
#include "effect_sound_uitest.moc"
