// The effect's commands on their own, with a window of their own and a host that records what
// they ask of it: the close timer's end, the choice of an effect while the song plays, and a
// load that fails.
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "edit/edit_bracket.h"
#include "effects/effect_rules.h"
#include "effects/ui/effect_part.h"
#include "scripted_dialogs.h"
#include "song/song_types.h"
#include "temp_dir.h"
#include "window/app_state.h"
#include "fake_window_context.h"
#include "window/ui/window_context.h"

using namespace qv;

namespace {


// Carries nothing out: calls are written down in order, so a test can compare the whole sequence,
// and PressStop leaves the song playing as far as the part can tell. Insert modes go to a list of
// their own, so they never show up in a comparison of calls.
class FakeHost final : public IEffectPartHost {
 public:
  std::vector<std::string> calls;
  std::string folder = "/";
  std::vector<EInsertMode> inserts;
  void OpenPendingStream() override { calls.push_back("OpenPendingStream"); }
  void PressStop() override { calls.push_back("PressStop"); }
  void PropertiesOK() override { calls.push_back("PropertiesOK"); }
  std::string EffectDialogFolder() override { return folder; }
  void RememberEffectFolder(const std::string& file) override { calls.push_back("Remember " + file); }
  void SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost>) override { inserts.push_back(mode); }
  void SetLatencyCompensation(unsigned) override {}
  void GraphFormat(double& rate, unsigned& frames) override {
    rate = 48000;
    frames = 256;
  }
  void StreamFormat(double& rate, unsigned& frames) override {
    rate = 48000;
    frames = 256;
  }
};

// The context and the host are declared before the part, which is built from both, so they outlive
// it when the members are destroyed in reverse order.
struct Fixture {
  qvtest::FakeWindowContext context;
  FakeHost host;
  std::unique_ptr<TEffectPart> part;
  QWidget* panel = nullptr;
  QMenu open, close;
  Fixture() {
    part = std::make_unique<TEffectPart>(context, host);
    panel = part->BuildButtons(&context.window);
    part->AddMenuItems(&open, &close);
    part->MakeWindow();
    part->ConnectAudio();
  }
  // Runs before any member is destroyed, so the part and its window still exist here.
  ~Fixture() { part->Window().close(); }
  // Calls the timer's handler directly, so the count does not depend on the real interval; with no
  // event loop running between the calls, the started QTimer adds no tick of its own.
  void Tick(int times) {
    for (int i = 0; i < times; ++i) part->TimerCloseVstTimer();
  }
};

}  // namespace

// Each case builds its own Fixture, so flags, recorded calls and queued dialog answers do not
// carry over from one to the next.
class EffectPartTest : public QObject {
  Q_OBJECT
 private slots:
  void controlsKeepTheirNames() {
    Fixture f;
    // findChild goes by object name and type, and the cases below reach the buttons and menu
    // actions the same way.
    for (const char* name : {"SpBtnOpenVstEff", "SpBtnCloseVstEff", "SpBtnEffHelp"})
      QVERIFY2(f.panel->findChild<QToolButton*>(name), name);
    QVERIFY(f.panel->findChild<QLabel*>("LedVst"));
    QVERIFY(f.open.findChild<QAction*>("MenuOpenVST"));
    QVERIFY(f.close.findChild<QAction*>("MenuCloseVST"));
    QVERIFY(f.context.app.FrmVstEffReady);
    QCOMPARE(f.part->Window().SampleRate, 48000.0);  // the graph's format until a load asks the stream
  }

  void closeTimerEndsAStopOnItsFourthTick() {
    Fixture f;
    f.context.app.ClosingVst = true;
    f.part->StartTimerCloseVst();
    QVERIFY(f.part->TimerCloseVst->isActive());
    f.Tick(3);
    QVERIFY(f.host.calls.empty());
    QVERIFY(f.context.app.ClosingVst);
    f.Tick(1);
    QCOMPARE(f.host.calls, std::vector<std::string>{"PressStop"});
    QVERIFY(!f.context.app.ClosingVst);
    QVERIFY(!f.part->TimerCloseVst->isActive());
    // A second close counts afresh.
    f.part->StartTimerCloseVst();
    // The list still holds the first close's PressStop, so a size of 1 means these three ticks
    // added nothing.
    f.Tick(3);
    QCOMPARE(f.host.calls.size(), size_t(1));
  }

  void closeTimerEndsThePropertiesApplyInsteadOfAStop() {
    Fixture f;
    // With both flags set, PropertiesOK takes the place of PressStop; comparing the whole list
    // shows that only one of them is called.
    f.context.app.ClosingVst = f.context.app.PropVstStop = true;
    f.part->StartTimerCloseVst();
    f.Tick(4);
    QCOMPARE(f.host.calls, std::vector<std::string>{"PropertiesOK"});
    QVERIFY(!f.context.app.ClosingVst);
    QVERIFY(!f.context.app.PropVstStop);
  }

  void anEffectChosenWhileTheSongPlaysLoadsAfterTheStop() {
    Fixture f;
    qvtest::TempDir dir;
    const std::string file = (dir / "chosen.so").string();
    // An empty file will do: it has to exist to be accepted, but its loading is put off while the
    // song plays.
    qvtest::WriteFile(file, "");
    f.context.playing = true;
    f.context.dialogs.files.push_back(file);
    f.open.findChild<QAction*>("MenuOpenVST")->trigger();
    // The vector stands in parentheses because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    QCOMPARE(f.host.calls, (std::vector<std::string>{"OpenPendingStream", "Remember " + file, "PressStop"}));
    QVERIFY(f.context.app.WillOpenVst);
    QVERIFY(!f.part->Window().isVisible());
    QCOMPARE(f.part->Window().FileName, file);
    // Close gives the wish up.
    f.close.findChild<QAction*>("MenuCloseVST")->trigger();
    QVERIFY(!f.context.app.WillOpenVst);
  }

  void noChoiceDuringATimingRun() {
    Fixture f;
    f.context.app.AddProgress = true;
    // Queued so that a dialog, were one opened, would have a file to hand over and FileName would
    // not stay empty.
    f.context.dialogs.files.push_back("/nowhere.so");
    f.panel->findChild<QToolButton*>("SpBtnOpenVstEff")->click();
    QVERIFY(f.context.dialogs.startFolders.empty());  // no dialog was offered
    QVERIFY(f.part->Window().FileName.empty());
  }

  void aMissingFileIsToldAndTheLedStaysOff() {
    Fixture f;
    f.context.dialogs.files.push_back("/nowhere/gone.so");
    f.panel->findChild<QToolButton*>("SpBtnOpenVstEff")->click();
    QCOMPARE(f.context.dialogs.shown, (std::vector<std::string>{"Open", kVstFileNotExists}));
    QVERIFY(f.part->Window().FileName.empty());
    auto* led = f.panel->findChild<QLabel*>("LedVst");
    QVERIFY(!led->property("Value").toBool());
    QVERIFY(!led->property("Loading").toBool());
    // One entry only: the failed load asks for the direct path once and for no other insert mode.
    QCOMPARE(f.host.inserts, std::vector<EInsertMode>{EInsertMode::Direct});
  }
};

// The .moc include has to follow the class, since Q_OBJECT is used in a .cpp file and its
// meta-object code is compiled in here.
QTEST_MAIN(EffectPartTest)
#include "effect_part_uitest.moc"
