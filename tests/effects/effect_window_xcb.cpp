// The effect window on the xcb platform under Xvfb, with Debian's plug-ins: the editor opens
// inside PanelVstEff, the window fits it, Pause is refused while a VST 3 effect is loaded,
// and Stop reloads the effect into the next number.
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "../sequencer/seq_fakes.h"
#include "app/ui/form_main.h"
#include "effect_window_fixture.h"
#include "effects/ui/control_panel.h"
#include "effects/ui/form_vst_eff.h"
#include "missing_resource.h"
#include "scripted_dialogs.h"
#include "temp_dir.h"

using namespace qv;

namespace {

constexpr int kLong = 30000;
// The longest time the window may go without processing its events while a helper is waited
// for: the waits process them every 20 ms and hold the window under 0.3 s between (the proxy's
// test); the window's own painting and its X server, starved on a loaded machine, add to that.
constexpr long kLoopGuardMs = 1000;

int XChildren(unsigned long window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  const int n = tree ? xcb_query_tree_children_length(tree) : 0;
  free(tree);
  xcb_disconnect(c);
  return n;
}

// The first window inside window (0: none).
xcb_window_t FirstChild(unsigned long window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  const xcb_window_t child =
      tree && xcb_query_tree_children_length(tree) > 0 ? xcb_query_tree_children(tree)[0] : 0;
  free(tree);
  xcb_disconnect(c);
  return child;
}

QSize WindowSize(xcb_window_t window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  const QSize size = g ? QSize(g->width, g->height) : QSize();
  free(g);
  xcb_disconnect(c);
  return size;
}

std::string WindowName(xcb_window_t window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr);
  std::string name = r ? std::string(static_cast<const char*>(xcb_get_property_value(r)),
                                     static_cast<size_t>(xcb_get_property_value_length(r)))
                       : "";
  free(r);
  xcb_disconnect(c);
  return name;
}

// A click of the first button at (x, y) inside window, as the X server's own input.
void ClickAt(xcb_window_t window, int x, int y) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, window, root, static_cast<int16_t>(x), static_cast<int16_t>(y)),
      nullptr);
  if (at) {
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, at->dst_x, at->dst_y, 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }
  free(at);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // the server has taken them
  xcb_disconnect(c);
}

// Clicks until done: a window the window manager has not yet shown takes no click.
template <class F>
bool ClickUntil(xcb_window_t window, int x, int y, F done) {
  for (int i = 0; i < 15; ++i) {
    ClickAt(window, x, y);
    if (QTest::qWaitFor(done, 2000)) return true;
  }
  return false;
}

std::string Lv2Bundle(const char* name) { return std::string(QV_LV2_TEST_DIR) + "/" + name + ".lv2"; }

// Our bundles alone on LV2_PATH.
struct TLv2Path {
  TLv2Path() { qputenv("LV2_PATH", QV_LV2_TEST_DIR); }
  ~TLv2Path() { qunsetenv("LV2_PATH"); }
};

}  // namespace

class EffectWindowXcbTest : public QObject {
  Q_OBJECT

  struct Fixture : qvtest::TEffectWindowFixture {
    QWidget* Panel() { return Eff()->findChild<QWidget*>("PanelVstEff"); }
    // Until the helper answers, the effect loads with the window answering.
    void Choose(const std::string& file) {
      dialogs.files.push_back(file);
      Click("SpBtnOpenVstEff");
      QVERIFY(QTest::qWaitFor([this] { return !Eff()->EffectLoading(); }, kLong));
    }
    int Shown(const char* text) {
      return static_cast<int>(std::count(dialogs.shown.begin(), dialogs.shown.end(), text));
    }
  };

 private slots:
  void vst2EditorOpensInsideThePanel() {
    Fixture f;
    f.Choose("/usr/lib/vst/ZamTube-vst.so");
    QVERIFY2(f.Led(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    QCOMPARE(f.Eff()->windowTitle(), QString("VST2_1 ZamTube-vst.so"));
    QTRY_VERIFY_WITH_TIMEOUT(XChildren(f.Panel()->winId()) > 0, kLong);
    QVERIFY(f.Panel()->size() != QSize(784, 461));  // fitted to the editor
    QCOMPARE(f.Eff()->size(), f.Panel()->size());   // and the window to the panel, no more
    f.Click("SpBtnCloseVstEff");
    QVERIFY(!f.Led());
  }

  // An editor that never opens, one whose idle call never comes back once it is open, and one
  // that works but takes 8 s to open (it reads its samples): the window's event loop (a 10 ms
  // timer of its own) runs on while the helper is waited for; the hung ones are removed with
  // their message, the slow one stays loaded; a good one loads afterwards.
  void aHelperThatHangsOrIsSlowNeverHoldsTheWindow() {
    const struct {
      const char* plugin;
      const char* message;  // nullptr: stays loaded
    } cases[] = {
        {"hang_editor", "Invalid VST2 effect plugin!"},
        {"hang_editor_idle", "The effect plug-in stopped working and was removed."},
        {"slow_editor", nullptr},
    };
    for (const auto& c : cases) {
      Fixture f;
      QTest::qWait(50);  // the window's first paint, which waits for no helper
      using Clock = std::chrono::steady_clock;
      auto last = Clock::now();
      Clock::duration longest{0};
      QTimer probe;
      probe.setInterval(10);
      QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, Clock::now() - last);
        last = Clock::now();
      });
      probe.start();
      f.Choose(std::string(QV_FX_PLUGIN_DIR) + "/fx_" + c.plugin + ".so");
      if (c.message) {
        QTRY_VERIFY2_WITH_TIMEOUT(f.Shown(c.message) == 1, c.plugin, kLong);
        QVERIFY2(!f.Led(), c.plugin);
        QVERIFY2(!f.Eff()->isVisible() || !f.Eff()->EffectActive(), c.plugin);
      } else {
        QVERIFY2(f.Led(), f.dialogs.shown.empty() ? c.plugin : f.dialogs.shown.back().c_str());
        QTest::qWait(500);  // and it answers on
        QVERIFY2(f.Led(), c.plugin);
      }
      longest = std::max(longest, Clock::now() - last);
      const long longestMs =
          static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count());
      qInfo("%s: the window's longest gap %ld ms", c.plugin, longestMs);
      QVERIFY2(
          longest < std::chrono::milliseconds(kLoopGuardMs),
          (std::string(c.plugin) + ": the window waited " +
           std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()) + " ms")
              .c_str());
      probe.stop();
      f.Choose(std::string(QV_FX_PLUGIN_DIR) + "/fx_gain.so");
      QVERIFY2(f.Led(), f.dialogs.shown.empty() ? c.plugin : f.dialogs.shown.back().c_str());
    }
  }

  // Our gain's X11 editor draws inside the panel at its own size, instead of the controls, and
  // shows the gain the effect has; a click in it moves the gain, which the window keeps and
  // the helper plays; a Stop's reload opens it again with the gain kept.
  void anLv2EditorOpensInsideThePanelAndItsMovesAreKept() {
    TLv2Path lv2;
    Fixture f;
    f.Choose(Lv2Bundle("editor"));
    QVERIFY2(f.Led(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    QVERIFY(f.Eff()->EditorInWindow());
    xcb_window_t editor = 0;
    QTRY_VERIFY_WITH_TIMEOUT((editor = FirstChild(f.Panel()->winId())) != 0, kLong);
    QCOMPARE(f.Panel()->size(), QSize(320, 200));
    QCOMPARE(f.Eff()->size(), f.Panel()->size());
    QVERIFY(!f.Eff()->findChild<QWidget*>("PanelControls"));
    QTRY_COMPARE_WITH_TIMEOUT(WindowName(editor), std::string("gain 0.50"), kLong);

    // Three quarters across.
    QVERIFY(ClickUntil(editor, 240, 100, [&] {
      return f.Eff()->ParamValues().size() == 1 && std::abs(f.Eff()->ParamValues()[0] - 0.75) < 1e-6;
    }));
    QCOMPARE(f.Eff()->Effect()->GetParam(0).value_or(-1), 0.75);

    f.Click("SpBtnPlay");
    f.Click("SpBtnStop");
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->Playing() && f.Led() && FirstChild(f.Panel()->winId()) != 0, kLong);
    QTRY_COMPARE_WITH_TIMEOUT(WindowName(FirstChild(f.Panel()->winId())), std::string("gain 0.75"), kLong);
  }

  // An effect whose only editor is a GTK one runs with the panel of its controls, on X too.
  void anLv2EffectWithAnotherToolkitsEditorGetsItsPanel() {
    TLv2Path lv2;
    Fixture f;
    f.Choose(Lv2Bundle("editor_gtk"));
    QVERIFY2(f.Led(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    QVERIFY(!f.Eff()->EditorInWindow());
    QVERIFY(!f.Eff()->EditorOwnWindow());
    QVERIFY(!f.Eff()->Effect()->Info().HasEditor);
    QTRY_VERIFY_WITH_TIMEOUT(f.Eff()->findChild<QSlider*>("Control_gain") != nullptr, kLong);
  }

  // x42's equaliser chosen from the installed effects: its X11 editor in the effect window, which
  // takes the editor's size.
  void anInstalledLv2EditorOpensAtItsSize() {
    if (!std::filesystem::exists("/usr/lib/lv2/fil4.lv2/manifest.ttl"))
      QV_QSKIP_MISSING("x42-plugins is not installed");
    Fixture f;
    f.dialogs.picks.push_back("x42-eq - Parametric Equalizer Stereo");
    f.Click("SpBtnOpenVstEff");
    QVERIFY(QTest::qWaitFor([&] { return !f.Eff()->EffectLoading(); }, kLong));
    QVERIFY2(f.Led(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    QVERIFY(f.Eff()->EditorInWindow());
    xcb_window_t editor = 0;
    QTRY_VERIFY_WITH_TIMEOUT((editor = FirstChild(f.Panel()->winId())) != 0, kLong);
    QTRY_COMPARE_WITH_TIMEOUT(WindowSize(editor), f.Panel()->size(), kLong);
    QVERIFY(f.Panel()->size() != QSize(784, 461));
    QCOMPARE(f.Eff()->size(), f.Panel()->size());
  }

  // An external editor opens in a window of its own and the controls' panel stands in the
  // effect window beside it; each follows the other: a move in the editor shows in the panel and
  // is kept, a move in the panel is shown in the editor; its window closed is told.
  void anLv2ExternalEditorAndThePanelFollowEachOther() {
    TLv2Path lv2;
    qvtest::TempDir dir;
    const std::string log = (dir / "editor.log").string();
    qputenv("QV_TEST_UI_LOG", log.c_str());
    Fixture f;
    f.Choose(Lv2Bundle("editor_own"));
    QVERIFY2(f.Led(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    QVERIFY(f.Eff()->EditorOwnWindow());
    QVERIFY(!f.Eff()->EditorInWindow());
    QSlider* slider = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((slider = f.Eff()->findChild<QSlider*>("Control_gain")) != nullptr, kLong);
    const auto told = [&] {
      std::ifstream in(log);
      std::string line, last;
      while (std::getline(in, line)) last = line;
      return last;
    };
    QTRY_COMPARE_WITH_TIMEOUT(told(), std::string("gain 0.50"), kLong);

    QVERIFY(f.Eff()->Effect()->MoveAsEditor(0, 0.75));
    QTRY_COMPARE_WITH_TIMEOUT(slider->value(), kControlSteps * 3 / 4, kLong);
    QCOMPARE(f.Eff()->ParamValues(), std::vector<double>{0.75});
    QCOMPARE(f.Eff()->findChild<QLabel*>("Value_gain")->text(), QString("0.75"));

    slider->setValue(kControlSteps / 4);
    QTRY_COMPARE_WITH_TIMEOUT(told(), std::string("gain 0.25"), kLong);
    QCOMPARE(f.Eff()->Effect()->GetParam(0).value_or(-1), 0.25);
    // The latency output, read-only below the controls.
    QVERIFY(f.Eff()->findChild<QProgressBar*>("Output_latency"));

    slider->setValue(0);  // the test editor's user closes its window
    QTRY_VERIFY_WITH_TIMEOUT(!f.Eff()->EditorOwnWindow(), kLong);
    QVERIFY(f.Led());  // the effect runs on with its panel
    qunsetenv("QV_TEST_UI_LOG");
  }

  // An editor that crashes at a click, and one that never comes back from it: the effect is
  // removed with its message, as a plug-in that does so, and the window answers on.
  void anLv2EditorThatCrashesOrHangsIsRemoved() {
    TLv2Path lv2;
    for (const char* name : {"editor_abort", "editor_stuck"}) {
      Fixture f;
      f.Choose(Lv2Bundle(name));
      QVERIFY2(f.Led(), f.dialogs.shown.empty() ? name : f.dialogs.shown.back().c_str());
      xcb_window_t editor = 0;
      QTRY_VERIFY_WITH_TIMEOUT((editor = FirstChild(f.Panel()->winId())) != 0, kLong);
      QVERIFY2(ClickUntil(editor, 100, 100, [&] { return !f.Eff()->EffectActive(); }), name);
      QTRY_VERIFY2_WITH_TIMEOUT(f.Shown("The effect plug-in stopped working and was removed.") == 1, name,
                                kLong);
      QVERIFY2(!f.Led(), name);
      f.Choose(std::string(QV_FX_PLUGIN_DIR) + "/fx_gain.so");
      QVERIFY2(f.Led(), f.dialogs.shown.empty() ? name : f.dialogs.shown.back().c_str());
    }
  }

  void vst3EditorPauseRefusalAndStopReload() {
    Fixture f;
    f.Choose("/usr/lib/vst3/ZamTube.vst3");
    QVERIFY2(f.Led(), f.dialogs.shown.empty() ? "" : f.dialogs.shown.back().c_str());
    QCOMPARE(f.Eff()->windowTitle(), QString("VST3_1 ZamTube.vst3"));
    QTRY_VERIFY_WITH_TIMEOUT(XChildren(f.Panel()->winId()) > 0, kLong);
    QVERIFY(f.Panel()->size() != QSize(784, 461));
    QCOMPARE(f.Eff()->size(), f.Panel()->size());

    f.Click("SpBtnPlay");
    f.Click("SpBtnPause");
    QVERIFY(!f.form->App.Transport.Paused);
    QCOMPARE(std::count(f.dialogs.shown.begin(), f.dialogs.shown.end(),
                        std::string("VST 3 effect plugin in progress.")),
             1);

    f.Click("SpBtnStop");
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->Playing() && f.Led(), kLong);
    QCOMPARE(f.Eff()->windowTitle(), QString("VST3_1 ZamTube.vst3"));
    QTRY_VERIFY_WITH_TIMEOUT(XChildren(f.Panel()->winId()) > 0, kLong);
  }
};

QTEST_MAIN(EffectWindowXcbTest)
#include "effect_window_xcb.moc"
