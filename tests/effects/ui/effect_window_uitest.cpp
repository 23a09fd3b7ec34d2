// The effect window with our own test plug-ins: loading, its failures, closing, a plug-in
// that crashes, and the settings an effect keeps through the reload of a Stop.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <unistd.h>

#include "../../sequencer/seq_fakes.h"
#include "app/shutdown.h"
#include "project/project_messages.h"
#include "app/ui/form_main.h"
#include "effects/effect_rules.h"
#include "effects/io/fx_proxy.h"
#include "effects/io/helper_progress.h"
#include "effects/ui/effect_part.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"
#include "effect_window_fixture.h"

using namespace qv;

namespace {

constexpr int kLong = 20000;  // ms: helpers start slowly under sanitizers on a busy machine

std::string Plugin(const std::string& name) { return std::string(QV_FX_PLUGIN_DIR) + "/fx_" + name + ".so"; }

// The window's event loop, timed by a 10 ms timer of its own: the longest time between two
// ticks. The helper's waits process events every 20 ms; a loaded machine may stretch a step,
// never to a second (a wait on the window's thread took 5 to 15 s).
struct TLoopProbe {
  using Clock = std::chrono::steady_clock;
  QTimer timer;
  Clock::time_point last = Clock::now();
  Clock::duration longest{0};
  std::function<void()> onTick;
  TLoopProbe() {
    QTest::qWait(50);  // the window's first paint, which waits for no helper
    last = Clock::now();
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      Mark();
      if (onTick) onTick();
    });
    timer.start();
  }
  void Mark() {
    const auto now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  }
  long LongestMs() {
    Mark();
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count());
  }
};
constexpr long kLoopGuardMs = 1000;

// The plug-in helpers this test has running.
std::vector<int> HelperPids() {
  std::vector<int> helpers;
  for (int pid : DescendantsOf(getpid())) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    std::string state;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), state);
    const auto end = state.rfind(')');
    const bool zombie = end != std::string::npos && state.size() > end + 2 && state[end + 2] == 'Z';
    if (name.rfind("quintavel-fx", 0) == 0 && !zombie) helpers.push_back(pid);
  }
  return helpers;
}
int Helpers() { return static_cast<int>(HelperPids().size()); }

struct TInsertLog {
  EInsertMode mode = EInsertMode::Direct;
  std::shared_ptr<IEffectHost> host;
  int swaps = 0;
};

}  // namespace

class EffectWindowTest : public QObject {
  Q_OBJECT

  struct Fixture : qvtest::TEffectWindowFixture {
    TInsertLog insert;

    Fixture() {
      Eff()->InsertSink = [this](EInsertMode mode, std::shared_ptr<IEffectHost> host) {
        insert.mode = mode;
        insert.host = std::move(host);
        ++insert.swaps;
      };
    }
    ~Fixture() {
      if (form) form->Transport().HaltSequencer();
      if (form && Eff()) Eff()->InsertSink = nullptr;  // the log goes before the window does
    }
    QString Caption() { return Eff()->windowTitle(); }
    // The load answers on its own time: until then the effect is loading.
    bool WaitLoaded(int ms = kLong) {
      return QTest::qWaitFor([this] { return !Eff()->EffectLoading(); }, ms);
    }
    void Choose(const std::string& file, bool wait = true) {
      dialogs.files.push_back(file);
      Click("SpBtnOpenVstEff");
      if (wait) QVERIFY(WaitLoaded());
    }
    bool Loading() { return form->Ctl<QLabel>("LedVst")->property("Loading").toBool(); }
    int Shown(const std::string& text) {
      return static_cast<int>(std::count(dialogs.shown.begin(), dialogs.shown.end(), text));
    }
  };

 private slots:
  // The dialog starts where plug-ins are installed, then where the last one was found, and
  // takes a VST 3 bundle (a folder) as one item.
  void theDialogStartsWherePluginsAre() {
    Fixture f;
    f.Click("SpBtnOpenVstEff");  // cancelled
    const std::string home = QDir::homePath().toStdString();
    std::string installed = home;
    for (const std::string& d : {home + "/.vst3", std::string("/usr/lib/vst3"), home + "/.vst", std::string("/usr/lib/vst")})
      if (installed == home && std::filesystem::is_directory(d)) installed = d;
    QCOMPARE(f.dialogs.startFolders.back(), installed);
    QCOMPARE(f.dialogs.bundleSuffixes.back(), (std::vector<std::string>{".vst3", ".lv2"}));
    f.Choose(Plugin("gain"));
    f.Click("SpBtnCloseVstEff");
    f.Click("SpBtnOpenVstEff");
    QCOMPARE(f.dialogs.startFolders.back(), std::string(QV_FX_PLUGIN_DIR));
  }

  void loadsIntoTheInsertAndFitsTheEditor() {
    Fixture f;
    f.Choose(Plugin("gain"));
    QVERIFY(f.Eff()->isVisible());
    QVERIFY(f.Led());
    QCOMPARE(f.Caption(), QString("VST2_1 fx_gain.so"));
    QCOMPARE(f.insert.mode, EInsertMode::Effect);
    QVERIFY(f.insert.host != nullptr);
    QCOMPARE(f.Eff()->iVst2Nr, 2);
    // Offscreen there is no X11 window for an editor: the effect runs without it, and says so.
    QCOMPARE(f.Shown(kEditorNeedsX11), 1);
    QCOMPARE(f.Eff()->findChild<QWidget*>("PanelVstEff")->size(), QSize(784, 461));
    QVERIFY(!f.Eff()->Vst3Active());

    QTest::mouseClick(f.form->Ctl<QToolButton>("SpBtnCloseVstEff"), Qt::LeftButton);
    QVERIFY(!f.Eff()->isVisible());
    QVERIFY(!f.Led());
    QCOMPARE(f.insert.mode, EInsertMode::Direct);
    QVERIFY(f.insert.host == nullptr);
    QCOMPARE(f.Caption(), QString("VST2_1 fx_gain.so"));  // kept until the next load
    // No pool runs out: the next load takes the next number.
    f.Choose(Plugin("gain"));
    QCOMPARE(f.Caption(), QString("VST2_2 fx_gain.so"));
  }

  void everyFailedLoadLeavesTrackZeroDirect() {
    const qvtest::TempDir dir;
    std::filesystem::create_directories(dir / "Empty.vst3" / "Contents" / "x86_64-linux");
    const struct {
      std::string file;
      const char* message;
    } cases[] = {
        {(dir / "missing.so").string(), kVstFileNotExists},
        {Plugin("no_editor"), kInvalidVst2},
        {Plugin("synth"), kInvalidVst2},
        {Plugin("null_entry"), kInvalidVst2},
        {Plugin("channels"), kInvalidVst2},
        {Plugin("not_a_plugin"), kInvalidVst2},
        {(dir / "Empty.vst3").string(), kInvalidVst3},
    };
    for (const auto& c : cases) {
      Fixture f;
      f.Choose(Plugin("gain"));
      const QSize size = f.Eff()->size();
      f.Eff()->close();
      f.Choose(c.file);
      QVERIFY2(f.Shown(c.message) == 1, c.file.c_str());
      QVERIFY(f.Eff()->isVisible());  // opens empty
      QVERIFY(!f.Led());
      QCOMPARE(f.insert.mode, EInsertMode::Direct);
      QVERIFY(f.Eff()->FileName.empty());
      // with the caption and size of the last good load
      QCOMPARE(f.Caption(), QString("VST2_1 fx_gain.so"));
      QCOMPARE(f.Eff()->size(), size);
      QCOMPARE(f.Eff()->iVst2Nr, 2);
      QCOMPARE(f.Eff()->iVst3Nr, 1);
      f.Eff()->close();  // closing the empty window changes nothing
      QCOMPARE(f.insert.mode, EInsertMode::Direct);
    }
    // Before any good load: the designed caption and size.
    Fixture f;
    f.Choose(Plugin("no_editor"));
    QCOMPARE(f.Shown(kInvalidVst2), 1);
    QCOMPARE(f.Caption(), QString(kVstCaption));
    QCOMPARE(f.Eff()->findChild<QWidget*>("PanelVstEff")->size(), QSize(784, 461));
  }

  void aCrashingPluginIsRemovedOnceAndAnotherLoads() {
    Fixture f;
    f.Choose(Plugin("crash"));
    QVERIFY(f.Led());
    auto* fx = f.Eff()->Effect();
    QVERIFY(fx != nullptr);
    // The audio thread's part, as the track-0 graph runs it.
    std::vector<float> l(512, 0.25f), r(512, 0.25f), ol(512), or_(512);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), or_.data()};
    fx->SetWaitForResults(true);
    for (int b = 0; b < 120 && !fx->Failed(); ++b) fx->Process(in, out, 512);
    QVERIFY(fx->Failed());
    fx->Process(in, out, 512);
    QCOMPARE(ol[0], 0.25f);  // passed through
    QTRY_VERIFY_WITH_TIMEOUT(f.Shown(kEffectStopped) == 1, kLong);
    QVERIFY(!f.Led());
    QCOMPARE(f.insert.mode, EInsertMode::Direct);
    QTest::qWait(300);
    QCOMPARE(f.Shown(kEffectStopped), 1);

    f.Choose(Plugin("gain"));
    QVERIFY(f.Led());
    QCOMPARE(f.insert.mode, EInsertMode::Effect);
  }

  // A plug-in that never answers at its entry point, its open, or its settings (read at a
  // Stop's close, written at the reload after it): the window keeps answering with its effect
  // commands on, the LED says the effect loads and track 0 stays direct meanwhile; the helper is
  // killed after its bound and the effect removed with the message; a show asked for meanwhile
  // starts no second load; a good plug-in loads after.
  void aHangingPluginNeverHoldsTheWindow() {
    const struct {
      const char* plugin;
      bool viaStop;  // the hang comes at the close and reload of a Stop
      const char* message;
    } cases[] = {
        {"hang_entry", false, kInvalidVst2},
        {"hang_open", false, kInvalidVst2},
        {"hang_get_state", true, kEffectStopped},
        {"hang_set_state", true, kInvalidVst2},
    };
    for (const auto& c : cases) {
      Fixture f;
      TLoopProbe probe;
      bool sawLoading = false, commandsOff = false, notDirect = false;
      int reentries = 0;
      probe.onTick = [&] {
        if (!f.Loading()) return;
        sawLoading = true;
        commandsOff = commandsOff || !f.form->Ctl<QToolButton>("SpBtnOpenVstEff")->isEnabled() ||
                      !f.form->Ctl<QToolButton>("SpBtnCloseVstEff")->isEnabled();
        notDirect = notDirect || f.insert.mode != EInsertMode::Direct;
        if (reentries++ == 0) f.form->Effect().OpenVstEff();  // shown again while it loads: no second load
      };
      f.Choose(Plugin(c.plugin), c.viaStop);
      if (c.viaStop) {
        QVERIFY2(f.Led(), c.plugin);
        f.Click("SpBtnPlay");
        QVERIFY(f.form->Playing());
        f.Click("SpBtnStop");
      }
      QTRY_VERIFY2_WITH_TIMEOUT(f.Shown(c.message) == 1, c.plugin, kLong);
      QTRY_VERIFY_WITH_TIMEOUT(!f.form->Playing(), kLong);
      QTest::qWait(600);  // past the Stop's reload, were there one
      QVERIFY2(sawLoading && reentries > 1, c.plugin);
      QVERIFY2(!commandsOff, c.plugin);
      QVERIFY2(!notDirect, c.plugin);
      qInfo("%s: the window's longest gap %ld ms", c.plugin, probe.LongestMs());
      QVERIFY2(probe.LongestMs() < kLoopGuardMs,
               (std::string(c.plugin) + ": the window waited " + std::to_string(probe.LongestMs()) + " ms")
                   .c_str());
      QCOMPARE(f.Shown(c.message), 1);
      QVERIFY2(!f.Led() && !f.Loading(), c.plugin);
      QCOMPARE(f.insert.mode, EInsertMode::Direct);
      QVERIFY(f.Eff()->FileName.empty());  // not loaded again by a reload
      QVERIFY(!QGuiApplication::overrideCursor());
      probe.onTick = nullptr;
      f.Choose(Plugin("gain"));
      QVERIFY2(f.Led(), c.plugin);
      QCOMPARE(f.insert.mode, EInsertMode::Effect);
    }
  }

  // A plug-in that hangs at its open while the user plays and stops the song every second or
  // so: each Stop closes the window and reloads the effect, but the one load goes on, its hang
  // is found by the rule and told once, and no reload starts a helper for it again, also after.
  void aHangIsToldOnceThoughStopComesFirst() {
    Fixture f;
    f.Choose(Plugin("hang_open"), false);
    QVERIFY(f.Loading());
    QTRY_VERIFY_WITH_TIMEOUT(Helpers() == 1, kLong);
    std::set<int> helpers;
    const auto note = [&] {
      for (int pid : HelperPids()) helpers.insert(pid);
    };
    const auto playAndStop = [&] {
      f.Click("SpBtnPlay");
      for (int i = 0; i < 7; ++i, note()) QTest::qWait(100);
      f.Click("SpBtnStop");
      for (int i = 0; i < 7; ++i, note()) QTest::qWait(100);
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TFxProxy::kMaxWaitMs * 2);
    int rounds = 0;
    while (f.Shown(kInvalidVst2) == 0 && std::chrono::steady_clock::now() < until) {
      playAndStop();
      ++rounds;
    }
    QCOMPARE(f.Shown(kInvalidVst2), 1);
    QVERIFY2(rounds >= 3, "the Stops did not come first");
    for (int i = 0; i < 3; ++i) playAndStop();
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->Playing(), kLong);
    QTest::qWait(600);  // past the last Stop's reload, were there one
    QCOMPARE(f.Shown(kInvalidVst2), 1);
    QCOMPARE(static_cast<int>(helpers.size()), 1);  // its reloads started no other helper
    QTRY_COMPARE_WITH_TIMEOUT(Helpers(), 0, kLong);
    QVERIFY(!f.Led() && !f.Loading());
    QCOMPARE(f.insert.mode, EInsertMode::Direct);
    QVERIFY(f.Eff()->FileName.empty());
    f.Choose(Plugin("gain"));  // chosen again, an effect loads
    QVERIFY(f.Led());
  }

  // An effect closed or replaced while it loads is given up at once: its helper is killed long
  // before the rule for a hung one would remove it, nothing is said of it, and the effect
  // chosen next loads without waiting for it.
  void anEffectGivenUpWhileItLoadsHoldsNothingUp() {
    for (const bool replaced : {false, true}) {
      Fixture f;
      f.Choose(Plugin("hang_open"), false);
      QVERIFY(f.Loading());
      QTRY_VERIFY_WITH_TIMEOUT(Helpers() == 1, kLong);
      const auto from = std::chrono::steady_clock::now();
      if (replaced)
        f.Choose(Plugin("gain"), false);
      else
        f.Click("SpBtnCloseVstEff");
      // The hung helper is gone: only the chosen one, if any, is left.
      QTRY_VERIFY_WITH_TIMEOUT(Helpers() == (replaced ? 1 : 0) && !f.Eff()->EffectLoading(), kLong);
      QVERIFY2(std::chrono::steady_clock::now() - from < std::chrono::milliseconds(TFxProxy::kStallMs),
               "the helper given up was left to the hang rule");
      QCOMPARE(f.Led(), replaced);
      QCOMPARE(f.insert.mode, replaced ? EInsertMode::Effect : EInsertMode::Direct);
      if (replaced) QCOMPARE(f.Caption(), QString("VST2_1 fx_gain.so"));
      QVERIFY(!f.Loading());
      QCOMPARE(f.Shown(kInvalidVst2), 0);
    }
  }

  // Closing the program while the song plays through an effect whose helper never gives its
  // settings: the close reaches its save question long before the rule for a hung helper could
  // remove it (nothing waits for it), Cancel leaves the program running, and at the end the
  // helper still working is killed rather than waited for.
  void closingTheProgramNeverWaitsOnAPlugin() {
    const std::string question = SaveChangesQuestion("Untitled");
    for (const bool cancel : {true, false}) {
      Fixture f;
      f.Choose(Plugin("hang_get_state"));
      QVERIFY(f.Led());
      f.Click("SpBtnPlay");
      QVERIFY(f.form->Playing());
      f.form->App.ProjChange = true;
      f.form->App.Files.sTxtFileName = (f.dir / "lyrics.txt").string();  // something to save
      f.dialogs.answers.push_back(cancel ? TDlgAnswer::Cancel : TDlgAnswer::No);
      const auto from = std::chrono::steady_clock::now();
      f.form->close();  // the close box
      QTRY_VERIFY_WITH_TIMEOUT(f.Shown(question) == 1, kLong);
      const auto asked = std::chrono::steady_clock::now() - from;
      qInfo("the save question came after %lld ms",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(asked).count()));
      QVERIFY2(asked < std::chrono::milliseconds(TFxProxy::kStallMs), "the close waited for the plug-in");
      if (cancel) {
        QTest::qWait(200);
        QCOMPARE(f.kills, 0);
        QVERIFY(!f.form->App.WillCloseApp);
        continue;
      }
      QTRY_COMPARE_WITH_TIMEOUT(f.kills, 1, kLong);
      const auto ended = std::chrono::steady_clock::now();
      QTRY_VERIFY_WITH_TIMEOUT(Helpers() == 0, kLong);
      QVERIFY2(std::chrono::steady_clock::now() - ended < std::chrono::milliseconds(TFxProxy::kStallMs),
               "the helper at the end was left to the hang rule");
    }
  }

  void settingsSurviveTheReloadOfAStop() {
    Fixture f;
    f.Choose(Plugin("gain"));
    QVERIFY(f.Eff()->Effect()->SetParam(0, 0.25));
    // Moved by the user to the screen's far corner (neither where it first stood nor the top left).
    const QRect work = f.Eff()->screen()->availableGeometry();
    const QSize size = f.Eff()->size();
    const QPoint place = work.bottomRight() + QPoint(1, 1) -
                         QPoint(f.Eff()->frameGeometry().width(), f.Eff()->frameGeometry().height());
    f.Eff()->move(place);
    QTest::mouseClick(f.form->Ctl<QToolButton>("SpBtnPlay"), Qt::LeftButton);
    QVERIFY(f.form->Playing());
    QTest::mouseClick(f.form->Ctl<QToolButton>("SpBtnStop"), Qt::LeftButton);
    QVERIFY(!f.Led());  // the window closed first, the stop follows
    QCOMPARE(f.insert.mode, EInsertMode::Direct);
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->Playing() && f.Led(), kLong);
    QCOMPARE(f.Caption(), QString("VST2_1 fx_gain.so"));  // a reload keeps the number it had
    QCOMPARE(f.insert.mode, EInsertMode::Effect);
    QCOMPARE(f.Eff()->Effect()->GetParam(0).value_or(-1), 0.25);
    QVERIFY(!f.form->App.WillOpenVst && !f.form->App.ClosingVst);
    QCOMPARE(f.Eff()->pos(), place);  // and it stands where it was left
    QCOMPARE(f.Eff()->size(), size);
  }

  // Another plug-in chosen while the song plays loads at the Stop with its own settings, not
  // with those of the effect it replaces.
  void aNewEffectChosenWhilePlayingStartsWithItsOwnSettings() {
    Fixture f;
    const std::string other = (f.dir / "other_gain.so").string();
    std::filesystem::copy_file(Plugin("gain"), other);
    f.Choose(Plugin("gain"));
    QVERIFY(f.Eff()->Effect()->SetParam(0, 0.25));
    f.Click("SpBtnPlay");
    QVERIFY(f.form->Playing());
    f.Choose(other);
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->Playing() && f.Led(), kLong);
    QCOMPARE(f.Caption(), QString("VST2_2 other_gain.so"));
    QCOMPARE(f.Eff()->Effect()->GetParam(0).value_or(-1), 0.5);  // its default
  }

  void helpExplainsAndCancelChangesNothing() {
    Fixture f;
    f.Click("SpBtnEffHelp");
    QCOMPARE(f.Shown(kEffectHelp), 1);
    f.Click("SpBtnOpenVstEff");  // the dialog cancelled
    QVERIFY(!f.Eff()->isVisible());
    QCOMPARE(f.insert.swaps, 0);
  }

  void pauseRefusesOnlyWhileAVst3EffectIsLoaded() {
    Fixture f;
    f.Choose(Plugin("gain"));  // a VST 2 effect: Pause pauses
    QTest::mouseClick(f.form->Ctl<QToolButton>("SpBtnPlay"), Qt::LeftButton);
    QTest::mouseClick(f.form->Ctl<QToolButton>("SpBtnPause"), Qt::LeftButton);
    QVERIFY(f.form->App.Transport.Paused);
    QCOMPARE(f.Shown("VST 3 effect plugin in progress."), 0);
  }
};

QTEST_MAIN(EffectWindowTest)
#include "effect_window_uitest.moc"
