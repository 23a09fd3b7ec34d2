// The sync part of the Properties dialog in the real window: its list in order, OK applies the
// choice and keeps it in the properties file, Cancel leaves it, and no choice changes nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "app/ui/form_main.h"
#include "app/ui/prop_staging.h"
#include "app/ui/secondary_windows.h"
#include "app/ui/sync_host.h"
#include "project/prop_file.h"
#include "scripted_dialogs.h"
#include "song/text_lines.h"
#include "sync/sync_lines.h"
#include "temp_dir.h"
#include "window_services.h"

using namespace qv;

namespace {

struct Fixture {
  qvtest::TempDir dir;
  qvtest::ScriptedDialogs dialogs;
  int kills = 0;
  std::unique_ptr<TFormMain> form;

  explicit Fixture(const TPropLines& props = DefaultPropLines()) {
    // A clock out's JACK port looks for a server of this test's own name, which never runs.
    ::setenv("JACK_DEFAULT_SERVER", ("quintavel-sync-none-" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    SavePropFile(Props(), props);
    form = std::make_unique<TFormMain>(qvtest::WindowServices(dialogs, dir, kills));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }
  std::filesystem::path Props() const { return dir / "Quintavel4Properties"; }
  TFormProp* Dlg() const { return form->FormProp; }
  template <class W>
  W* D(const char* name) const {
    return Dlg()->findChild<W*>(name);
  }
  void Open() {
    Dlg()->open();
    QVERIFY(Dlg()->isVisible());
  }
  void Click(const char* name) { QTest::mouseClick(D<QPushButton>(name), Qt::LeftButton); }
  TSyncSettings Live() const { return form->Sync().Hub().Settings(); }
  TSyncSettings Saved() const {
    const auto lines = ReadLines(Props());
    return lines ? ReadSyncLines(*lines) : TSyncSettings{};
  }
};

}  // namespace

class SyncPropTest : public QObject {
  Q_OBJECT

 private slots:
  void theLeadersAreListedInOrder() {
    Fixture f;
    f.Open();
    auto* list = f.D<QComboBox>("CBoxSync");
    QVERIFY(list);
    QCOMPARE(list->count(), 4);
    const char* names[] = {"Quintavel", "MIDI clock", "JACK transport", "Ableton Link"};
    for (int i = 0; i < 4; ++i) QCOMPARE(list->itemText(i), QString(names[i]));
    QCOMPARE(list->currentIndex(), 0);
    QVERIFY(f.D<QCheckBox>("CkBoxClockOut") && !f.D<QCheckBox>("CkBoxClockOut")->isChecked());
    QVERIFY(f.D<QCheckBox>("CkBoxJackMaster") && !f.D<QCheckBox>("CkBoxJackMaster")->isChecked());
    // The clock input serves a MIDI clock leader only.
    auto* input = f.D<QComboBox>("CBoxClockIn");
    QVERIFY(input && !input->isEnabled());
    list->setCurrentIndex(1);
    QVERIFY(input->isEnabled());
    f.Click("BtnCancel");
  }

  // OK applies the choice as the device choices apply and the file keeps it; Cancel and Esc
  // leave the live choice; the next start reads it back.
  void okAppliesAndCancelDoesNot() {
    Fixture f;
    QCOMPARE(f.form->Sync().Hub().Followers(), std::size_t{0});
    const struct {
      const char* what;
      int leader;
      bool clockOut, jackMaster;
      const char* button;
      TSyncSettings live;
    } cases[] = {
        {"JACK transport, master", 2, false, true, "BtnOK", {ESyncLeader::JackTransport, "", false, true}},
        {"cancelled", 3, true, false, "BtnCancel", {ESyncLeader::JackTransport, "", false, true}},
        {"clock out", 0, true, false, "BtnOK", {ESyncLeader::Quintavel, "", true, false}},
        {"back to none", 0, false, false, "BtnOK", {}},
    };
    for (const auto& c : cases) {
      f.Open();
      f.D<QComboBox>("CBoxSync")->setCurrentIndex(c.leader);
      f.D<QCheckBox>("CkBoxClockOut")->setChecked(c.clockOut);
      f.D<QCheckBox>("CkBoxJackMaster")->setChecked(c.jackMaster);
      f.Click(c.button);
      QVERIFY2(!f.Dlg()->isVisible(), c.what);
      QTRY_VERIFY2(!f.form->PropApply().TimerProp->isActive(), c.what);
      QVERIFY2(f.Live() == c.live, c.what);
      QVERIFY2(f.Saved() == c.live, c.what);
      // The clock out follows its box, the JACK transport's client the leader and the timebase:
      // a follower each while chosen.
      const bool jack = c.live.Leader == ESyncLeader::JackTransport || c.live.JackMaster;
      QCOMPARE(f.form->Sync().Hub().Followers(), std::size_t{(c.live.ClockOut ? 1u : 0u) + (jack ? 1u : 0u)});
    }
    f.Open();
    f.D<QComboBox>("CBoxSync")->setCurrentIndex(2);
    QTest::keyClick(f.Dlg(), Qt::Key_Escape);
    QVERIFY(f.Live() == TSyncSettings{});
  }

  void theNextStartReadsTheChoice() {
    TPropSettings s;
    s.Sync = {ESyncLeader::AbletonLink, "", false, true};
    Fixture f(BuildPropLines(s));
    QVERIFY(f.Live() == s.Sync);
    f.Open();
    QCOMPARE(f.D<QComboBox>("CBoxSync")->currentText(), QString("Ableton Link"));
    QVERIFY(f.D<QCheckBox>("CkBoxJackMaster")->isChecked());
    f.Click("BtnCancel");
  }
};

QTEST_MAIN(SyncPropTest)
#include "sync_prop_uitest.moc"
