// The recording controls on a window of their own: what they ask of the rest of the window and
// what they tell it, through a host that records both.
#include <QComboBox>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include "edit/edit_bracket.h"
#include "record/record_rules.h"
#include "record/ui/record_part.h"
#include "scripted_dialogs.h"
#include "song/song_types.h"
#include "temp_dir.h"
#include "window/app_state.h"
#include "fake_window_context.h"
#include "window/ui/window_context.h"

using namespace qv;

namespace {



struct FakeHost : IRecordPartHost {
  QToolButton rec, closeRec;
  bool led = false;
  bool playDown = false;
  bool listsPending = false;
  bool propApplyRunning = false;
  int startupStagesStopped = 0;
  std::string dialogStart = "/takes/start";
  std::vector<std::string> remembered;

  QToolButton* RecButton() override { return &rec; }
  QToolButton* CloseRecButton() override { return &closeRec; }
  void ShowRecLed(bool lit) override { led = lit; }
  void ShowLyricRunBusy() override {}
  bool ClockRunning() const override { return false; }
  bool PlayDown() const override { return playDown; }
  bool StopDown() const override { return false; }
  void PressStop() override {}
  std::string StatusText() const override { return {}; }
  void StopStartupStages() override { ++startupStagesStopped; }
  bool PropApplyRunning() const override { return propApplyRunning; }
  bool DeviceListsPending() const override { return listsPending; }
  bool SoundServerGone() const override { return false; }
  bool SoundHeld() const override { return false; }
  bool AudioServerAway() const override { return false; }
  std::string RecordDialogStart() const override { return dialogStart; }
  void RememberRecordFolder(const std::string& file) override { remembered.push_back(file); }
  std::string DefaultRecordFolder() const override { return "/takes"; }
  bool AudioFileOpen() const override { return false; }
  void CloseAudioFileAndOpenChosen() override {}
  void AllNotesOffEveryChannel() override {}
  void AskSaveProj() override {}
  void CloseProj() override {}
  void ImportTr() override {}
};

}  // namespace

class RecordPartTest : public QObject {
  Q_OBJECT

  struct Fixture {
    qvtest::FakeWindowContext context;
    FakeHost host;
    TRecordPart part{context, host};
    Fixture() {
      host.rec.setCheckable(true);
      part.BuildSettings(&context.window);
      part.BuildLevel(&context.window);
      part.BuildProgress(&context.window);
      part.ConnectTransport();
    }
  };

 private slots:
  // The missing record device is told only once the sound server has answered with its lists.
  void NoRecordDeviceToldOnceListsAnswered() {
    Fixture f;
    f.host.listsPending = true;
    f.part.CBoxRecChange();
    QVERIFY(f.context.dialogs.shown.empty());
    QVERIFY(f.context.app.WarnaRecDev);
    QCOMPARE(f.host.startupStagesStopped, 0);

    f.host.listsPending = false;
    f.part.CBoxRecChange();
    QCOMPARE(f.context.dialogs.shown, std::vector<std::string>{kNoRecDeviceSettings});
    QVERIFY(!f.context.app.WarnaRecDev);
    QCOMPARE(f.host.startupStagesStopped, 1);
  }

  // Record pressed while the Properties apply runs waits for it: no file is asked for yet.
  void RecordWaitsForPropertiesApply() {
    Fixture f;
    f.host.propApplyRunning = true;
    f.host.rec.click();
    QVERIFY(f.context.dialogs.shown.empty());
    QVERIFY(f.context.app.RecAfterProp);
  }

  // Record while stopped arms the take on the chosen device, from the dialog's folder.
  void RecordArmsOnChosenDevice() {
    Fixture f;
    qvtest::TempDir dir;
    f.part.CBoxRec()->addItem("Mic");
    f.part.CBoxRec()->setCurrentIndex(0);
    f.part.CBoxRecChange();
    const std::string take = (dir / "take.wav").string();
    f.context.dialogs.files.push_back(take);
    f.host.rec.click();
    QCOMPARE(f.context.dialogs.startFolders, std::vector<std::string>{f.host.dialogStart});
    QCOMPARE(f.host.remembered, std::vector<std::string>{take});
    QCOMPARE(f.context.status, ArmedMessage(take, "Mic"));
    QVERIFY(f.host.rec.isChecked() && !f.host.led);
    QCOMPARE(f.context.app.Files.sRecFileName, take);
    QVERIFY(!f.part.RecordingFileOpen());
  }

  // A move of the record level is one edit of the song.
  void LevelIsOneEdit() {
    Fixture f;
    f.part.TrackBarRecVol()->setValue(5000);
    QCOMPARE(f.context.song.RecVolPos, 5000);
    QCOMPARE(f.context.bracket.begins, 1);
    QCOMPARE(f.context.bracket.ends, 1);
    QCOMPARE(f.part.TrackBarRecVol()->toolTip(), QString::number(RecLevelHint(5000)));
    f.part.TrackBarRecVolKeyDown(Qt::Key_Down);
    QCOMPARE(f.context.song.RecVolPos, 5200);
  }

  // The input meter shows only while Play is down.
  void MeterOnlyWhilePlaying() {
    Fixture f;
    f.part.ALPPMRecMeterValueChange(1, 40.0, 0.0, 100.0);
    QCOMPARE(f.part.GaugeRecVol(1)->value(), 0);
    f.host.playDown = true;
    f.part.ALPPMRecMeterValueChange(1, 40.0, 0.0, 100.0);
    QCOMPARE(f.part.GaugeRecVol(1)->value(), 40);
    QCOMPARE(f.part.GaugeRecVol(0)->value(), 0);
  }
};

QTEST_MAIN(RecordPartTest)
#include "record_part_uitest.moc"
