// The choice of an LV2 effect in the window: the installed ones offered in a list beside the VST
// file dialog, the list's search, Cancel, the chosen effect loaded as a VST one is, and the
// panel of its controls.
#include <signal.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "effect_window_fixture.h"
#include "effects/io/fx_proxy.h"
#include "effects/io/lv2_world.h"
#include "effects/ui/control_panel.h"
#include "effects/ui/effect_choice.h"
#include "missing_resource.h"
#include "window/ui/list_choice_dialog.h"

using namespace qv;
namespace fs = std::filesystem;

namespace {

constexpr int kLong = 20000;  // ms: helpers start slowly under sanitizers on a busy machine
constexpr const char* kGainUri = "urn:quintavel:test:gain";
const std::string kGainBundle = std::string(QV_LV2_TEST_DIR) + "/gain.lv2";

// Our test bundles alone, or the system's folders when lv2Path is empty.
struct TLv2Path {
  explicit TLv2Path(const char* path) {
    if (path)
      qputenv("LV2_PATH", path);
    else
      qunsetenv("LV2_PATH");
  }
  ~TLv2Path() { qunsetenv("LV2_PATH"); }
};

int VisibleRows(QTreeWidget* list) {
  int n = 0;
  for (int i = 0; i < list->topLevelItemCount(); ++i) n += !list->topLevelItem(i)->isHidden();
  return n;
}

}  // namespace

class Lv2ChoiceTest : public QObject {
  Q_OBJECT

  struct Fixture : qvtest::TEffectWindowFixture {
    TLv2Path lv2;
    explicit Fixture(const char* lv2Path = QV_LV2_TEST_DIR) : lv2(lv2Path) {}
    bool WaitLoaded() { return QTest::qWaitFor([this] { return !Eff()->EffectLoading(); }, kLong); }
    // The panel of an effect without an editor, once its controls are read.
    QWidget* Panel() {
      QWidget* panel = nullptr;
      (void)QTest::qWaitFor([&] { return (panel = Eff()->findChild<QWidget*>("PanelControls")) != nullptr; }, kLong);
      return panel;
    }
    void Pick(const std::string& name) {
      dialogs.picks.push_back(name);
      Click("SpBtnOpenVstEff");
    }
  };

 private slots:
  // Only the effects that can run are offered, by name, class and maker; the one chosen loads
  // by its URI, without a file dialog, and shows under its own name.
  void theChosenEffectLoadsByItsUri() {
    Fixture f;
    f.Pick("Test gain");
    QVERIFY(f.WaitLoaded());
    QCOMPARE(f.dialogs.lists.size(), size_t(1));
    const TListChoice& offered = f.dialogs.lists.front();
    QCOMPARE(offered.Title, std::string(kLv2ChoiceTitle));
    QCOMPARE(offered.Headers, (std::vector<std::string>{"Name", "Class", "Maker"}));
    const auto row = std::find_if(offered.Rows.begin(), offered.Rows.end(),
                                  [](const auto& r) { return r[0] == "Test gain"; });
    QVERIFY(row != offered.Rows.end());
    QCOMPARE((*row)[1], std::string("Plugin"));  // the class lilv gives our bundles
    for (const auto& r : offered.Rows) QVERIFY2(r[0] != "Test needs_feature", "an effect that cannot run");
    QVERIFY(f.dialogs.startFolders.empty());  // no file dialog
    QCOMPARE(f.Eff()->FileName, std::string(kGainUri));
    QVERIFY(f.Led());
    QVERIFY(f.Eff()->ActiveKind() == EFxKind::Lv2);
    QVERIFY(!f.Eff()->Vst3Active());
    QCOMPARE(f.Eff()->windowTitle(), QString("LV2_1 Test gain"));
    QVERIFY(f.dialogs.shown.empty());  // no editor to miss on this display
    const std::optional<int> gain = f.Eff()->Effect()->ParamIndex("gain");
    QVERIFY(gain && *gain >= 0);
    // Its controls stand in the window, named; a move tells the effect.
    QWidget* panel = f.Panel();
    QVERIFY(panel);
    QCOMPARE(panel->findChild<QLabel*>("Label_gain")->text(), QString("Gain"));
    QCOMPARE(panel->findChild<QLabel*>("Value_gain")->text(), QString("0.5"));
    auto* slider = panel->findChild<QSlider*>("Control_gain");
    QCOMPARE(slider->value(), kControlSteps / 2);
    slider->setValue(kControlSteps / 4);
    QTRY_COMPARE(f.Eff()->Effect()->GetParam(*gain).value_or(-1), 0.25);  // sent without waiting
    QCOMPARE(panel->findChild<QLabel*>("Value_gain")->text(), QString("0.25"));
  }

  // Cancel leaves the effect loaded as it was; the other button goes on to the VST file dialog,
  // in which a file of an LV2 bundle stands for its bundle.
  void cancelKeepsTheEffectAndTheFileDialogTakesABundle() {
    Fixture f;
    f.Pick("Test gain");
    QVERIFY(f.WaitLoaded());
    TFxProxy* loaded = f.Eff()->Effect();
    f.Pick("");
    QCOMPARE(f.dialogs.lists.size(), size_t(2));
    QVERIFY(f.dialogs.startFolders.empty());
    QCOMPARE(f.Eff()->Effect(), loaded);
    QCOMPARE(f.Eff()->FileName, std::string(kGainUri));
    QVERIFY(f.Led());
    f.dialogs.files.push_back(kGainBundle + "/gain.so");
    f.Click("SpBtnOpenVstEff");  // no pick: the file dialog
    QCOMPARE(f.dialogs.startFolders.size(), size_t(1));
    QCOMPARE(f.dialogs.bundleSuffixes.back(), (std::vector<std::string>{".vst3", ".lv2"}));
    QCOMPARE(f.Eff()->FileName, kGainBundle);
    QVERIFY(f.WaitLoaded());
    QVERIFY(f.Led());
    QVERIFY(f.Eff()->ActiveKind() == EFxKind::Lv2);
    QCOMPARE(f.Eff()->windowTitle(), QString("LV2_2 Test gain"));
  }

  // In the file dialog an LV2 bundle folder is one item: it loads its only effect, or offers the
  // list of its own effects when it holds several; a folder that holds none is refused.
  void aBundleFolderChosenInTheFileDialog() {
    const fs::path nothing = fs::path(QV_LV2_TEST_DIR).parent_path() / "lv2nothing" / "Nothing.lv2";
    fs::create_directories(nothing);
    const std::string pair = std::string(QV_LV2_TEST_DIR) + "/pair.lv2";
    const struct {
      std::string chosen, pick, loaded;
      std::vector<std::string> offered;  // the bundle's list, when it is shown
      std::string message;
    } cases[] = {
        {kGainBundle, "", kGainBundle, {}, ""},
        {kGainBundle + "/", "", kGainBundle + "/", {}, ""},
        {pair, "Test pair_second", pair + "#urn:quintavel:test:pair_second", {"Test pair", "Test pair_second"}, ""},
        {nothing.string(), "", "", {}, nothing.string() + " holds no LV2 effect plug-in."},
    };
    for (const auto& c : cases) {
      Fixture f(nothing.parent_path().c_str());  // no installed effect: the file dialog at once
      if (!c.pick.empty()) f.dialogs.picks.push_back(c.pick);
      f.dialogs.files.push_back(c.chosen);
      f.Click("SpBtnOpenVstEff");
      QCOMPARE(f.dialogs.bundleSuffixes.size(), size_t(1));
      std::vector<std::string> offered;
      for (const TListChoice& list : f.dialogs.lists)
        for (const auto& row : list.Rows) offered.push_back(row[0]);
      QCOMPARE(offered, c.offered);
      QCOMPARE(f.Eff()->FileName, c.loaded);
      std::string shown;
      for (const std::string& m : f.dialogs.shown) shown += m + "|";
      QVERIFY2(shown == "Open|" + (c.message.empty() ? "" : c.message + "|"), shown.c_str());  // the dialog, then any message
      if (c.loaded.empty()) continue;
      QVERIFY(f.WaitLoaded());
      QVERIFY2(f.Led(), c.chosen.c_str());
      QVERIFY(f.Eff()->ActiveKind() == EFxKind::Lv2);
    }
  }

  // A Stop's reload loads the effect by its URI again, with the settings it had.
  void aReloadKeepsTheSettings() {
    Fixture f;
    f.Pick("Test gain");
    QVERIFY(f.WaitLoaded());
    const int gain = f.Eff()->Effect()->ParamIndex("gain").value_or(-1);
    QVERIFY(f.Eff()->Effect()->SetParam(gain, 0.25));
    f.Eff()->CloseEffect();
    QVERIFY(!f.Led());
    f.Eff()->ReopenEffect();
    QVERIFY(f.WaitLoaded());
    QVERIFY(f.Led());
    QCOMPARE(f.Eff()->windowTitle(), QString("LV2_1 Test gain"));
    QCOMPARE(f.Eff()->Effect()->GetParam(gain).value_or(-1), 0.25);
    QCOMPARE(f.Panel()->findChild<QSlider*>("Control_gain")->value(), kControlSteps / 4);  // shown as kept
  }

  // A helper stopped (by a signal) at the panel's moves: the window never waits for it (no wait
  // for the helper, which the wait hook sees, runs on the window's thread) and keeps each move;
  // once the helper goes on it has the last one, and a reload keeps that.
  void aPanelMoveNeverWaitsForTheHelper() {
    Fixture f;
    f.Pick("Test gain");
    QVERIFY(f.WaitLoaded());
    QWidget* panel = f.Panel();
    QVERIFY(panel);
    auto* slider = panel->findChild<QSlider*>("Control_gain");
    int waits = 0;
    TFxProxy::SetWaitHook([&] { ++waits; });
    const int pid = f.Eff()->Effect()->HelperPid();
    ::kill(pid, SIGSTOP);
    for (int position : {100, 300, 600, 750}) {
      slider->setValue(position);
      QCoreApplication::processEvents();  // the window's watch between the moves
    }
    QCOMPARE(waits, 0);
    QCOMPARE(f.Eff()->ParamValues(), std::vector<double>{0.75});
    ::kill(pid, SIGCONT);
    TFxProxy::SetWaitHook(nullptr);
    QTRY_COMPARE(f.Eff()->Effect()->GetParam(0).value_or(-1), 0.75);
    QVERIFY(f.Led());
    // Moved and closed at once: the move is in the settings the reload takes.
    slider->setValue(250);
    f.Eff()->CloseEffect();
    f.Eff()->ReopenEffect();
    QVERIFY(f.WaitLoaded());
    QCOMPARE(f.Eff()->Effect()->GetParam(0).value_or(-1), 0.25);
  }

  // An effect's control outputs stand read-only below its controls and show what the plug-in
  // reported after its blocks: our latency bundle's 64 frames.
  void theOutputsShowWhatThePluginReports() {
    Fixture f;
    f.Pick("Test latency");
    QVERIFY(f.WaitLoaded());
    QWidget* panel = f.Panel();
    QVERIFY(panel);
    auto* bar = panel->findChild<QProgressBar*>("Output_latency");
    QVERIFY(bar);
    QTRY_COMPARE_WITH_TIMEOUT(panel->findChild<QLabel*>("Value_latency")->text(), QString("64"), kLong);
  }

  // A slider's positions and the values they stand for: linear, logarithmic, whole steps.
  void slidersMapTheirRange() {
    TLv2Control linear, logarithmic, integer;
    linear.Min = -70;
    linear.Max = 70;
    logarithmic.Min = 20;
    logarithmic.Max = 20000;
    logarithmic.Logarithmic = true;
    integer.Min = 1;
    integer.Max = 8;
    integer.Integer = true;
    struct TCase {
      const TLv2Control& control;
      double value;
      int position;
    };
    for (const TCase& c : {TCase{linear, -70, 0}, TCase{linear, 0, 500}, TCase{linear, 70, 1000},
                           TCase{linear, 100, 1000}, TCase{logarithmic, 20, 0}, TCase{logarithmic, 632.456, 500},
                           TCase{logarithmic, 20000, 1000}, TCase{integer, 3, 3}, TCase{integer, 9, 8}}) {
      QCOMPARE(ControlPosition(c.control, c.value), c.position);
      QVERIFY(std::abs(ControlValue(c.control, c.position) - std::clamp(c.value, double(c.control.Min),
                                                                         double(c.control.Max))) < 0.01);
    }
  }

  // The search keeps the rows whose name or class (our bundles: "Plugin") holds its text, in any
  // case; OK takes the row selected, the other button goes on, Esc cancels.
  void theSearchFiltersByNameAndClass() {
    TLv2Path lv2(QV_LV2_TEST_DIR);
    const std::vector<TLv2EffectInfo> effects = ListLv2Effects();
    QVERIFY(effects.size() > 2);
    const TListChoice choice = Lv2Choice(effects);
    struct TCase {
      const char* text;
      int rows;
    };
    const int all = static_cast<int>(effects.size());
    for (const TCase& c : {TCase{"", all}, TCase{"CRASH", 1}, TCase{"plug", all}, TCase{"test l", 1},
                           TCase{"nowhere", 0}}) {
      TListChoiceDialog dialog(nullptr, choice);
      auto* list = dialog.findChild<QTreeWidget*>("ListChoiceList");
      QTest::keyClicks(dialog.findChild<QLineEdit*>("ListChoiceSearch"), c.text);
      QCOMPARE(VisibleRows(list), c.rows);
      QCOMPARE(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled(), c.rows > 0);
    }
    TListChoiceDialog dialog(nullptr, choice);
    dialog.Search("crash");
    QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); });
    dialog.exec();
    QCOMPARE(effects[size_t(dialog.Answer())].Uri, std::string("urn:quintavel:test:crash"));
    QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>("ListChoiceOther")->click(); });
    dialog.exec();
    QCOMPARE(dialog.Answer(), kListOther);
    QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
    dialog.exec();
    QCOMPARE(dialog.Answer(), kListCancel);
  }

  // An installed plug-in of the system's, chosen from the list.
  void anInstalledEffectLoads() {
    Fixture f(nullptr);
    const std::vector<TLv2EffectInfo> effects = ListLv2Effects();
    const auto amp = std::find_if(effects.begin(), effects.end(), [](const TLv2EffectInfo& e) {
      return e.Uri == "http://plugin.org.uk/swh-plugins/amp";
    });
    if (amp == effects.end()) QV_QSKIP_MISSING("swh-lv2's amp is not installed");
    f.Pick(amp->Name);
    QVERIFY(f.WaitLoaded());
    QVERIFY(f.Led());
    QCOMPARE(f.Eff()->FileName, amp->Uri);
    QCOMPARE(f.Eff()->windowTitle(), QString::fromStdString("LV2_1 " + amp->Name));
    QWidget* panel = f.Panel();
    QVERIFY(panel);
    QCOMPARE(panel->findChild<QLabel*>("Label_gain")->text(), QString("Amps gain (dB)"));
    auto* slider = panel->findChild<QSlider*>("Control_gain");
    QCOMPARE(slider->value(), kControlSteps / 2);  // 0 dB in -70 .. 70
    slider->setValue(kControlSteps / 4);
    const int gain = f.Eff()->Effect()->ParamIndex("gain").value_or(-1);
    QTRY_COMPARE(f.Eff()->Effect()->GetParam(gain).value_or(0), -35.0);
  }
};

QTEST_MAIN(Lv2ChoiceTest)
#include "lv2_choice_uitest.moc"
