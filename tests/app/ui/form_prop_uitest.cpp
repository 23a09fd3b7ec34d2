// The Properties dialog driven by objectName against fake device lists: previews, Cancel, the
// channel field, OK's two paths and the staged apply onto the devices.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <deque>
#include <memory>

#include "../../midi/ui/recording_midi_out.h"
#include "project/prop_file.h"
#include "app/startup.h"
#include "app/ui/form_main.h"
#include "app/ui/prop_staging.h"
#include "soundserver/ui/audio_devices_part.h"
#include "app/ui/secondary_windows.h"
#include "scripted_dialogs.h"
#include "song/text_lines.h"
#include "temp_dir.h"
#include "window_services.h"

using namespace qv;
using qvtest::RecordingMidiOut;
using Log = std::vector<std::string>;

namespace {

constexpr int kFailingMidiOut = 2;  // MidiOut(2) cannot be opened

struct Fixture {
  qvtest::TempDir dir;
  qvtest::ScriptedDialogs dialogs;
  int kills = 0;
  std::array<RecordingMidiOut, 3> outs;
  std::vector<std::string> recorders{"Mic A", "Mic B"};
  std::vector<std::string> outputs{"Out A", "Out B", "Out C"};  // the desktop's default first
  Log devices;  // what reached the audio output and the MIDI inputs
  std::string failingAudio;
  int failingInput = -1;
  std::unique_ptr<TFormMain> form;

  explicit Fixture(bool withProperties = true, bool withRecorder = true, const TPropLines& props = {},
                   const std::vector<std::string>& listed = {}) {
    if (!withRecorder) recorders.clear();
    if (!listed.empty()) outputs = listed;
    if (withProperties) SavePropFile(Props(), props.empty() ? DefaultPropLines() : props);
    TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
    s.AudioOutputs = [this] { return outputs; };
    s.AudioInputs = [this] { return recorders; };
    s.MidiOutputs = [] { return std::vector<std::string>{"Synth", "Port 1", "Broken"}; };
    s.MidiInputs = [] { return std::vector<std::string>{"Keys 1", "Keys 2"}; };
    s.MidiOut = [this](int n) -> IMWMIDIOut* { return n == kFailingMidiOut ? nullptr : &outs[n]; };
    form = std::make_unique<TFormMain>(std::move(s));
    form->Devices.OpenAudioOutput = [this](const std::string& name) -> std::string {
      devices.push_back("Open " + name);
      return name == failingAudio ? "gone" : "";
    };
    form->Devices.SetMidiInOpen = [this](int i, bool open) {
      if (open && i == failingInput) throw EMWError("TMidiIn: the device cannot be opened");
      devices.push_back((open ? "InOpen " : "InClose ") + std::to_string(i));
    };
    form->show();
    // The start ends with the output stream's open, just after the first paint.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTRY_VERIFY(std::any_of(devices.begin(), devices.end(), [](const std::string& d) { return d.rfind("Open ", 0) == 0; }));
    devices.clear();
    for (auto& o : outs) o.clear();
  }

  std::filesystem::path Props() const { return dir / "Quintavel4Properties"; }
  TFormProp* Dlg() const { return form->FormProp; }
  template <class W>
  W* D(const char* name) const {
    return Dlg()->findChild<W*>(name);
  }
  RecordingMidiOut& Out() { return outs[0]; }

  void Open() {
    Dlg()->open();  // not modal-blocking, so the test drives it
    QVERIFY(Dlg()->isVisible());
    for (auto& o : outs) o.clear();
  }
  // A user's choice in a list: the index moves and the list reports it.
  void Choose(const char* name, int index) {
    auto* box = D<QComboBox>(name);
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  void Click(const char* name) { QTest::mouseClick(D<QPushButton>(name), Qt::LeftButton); }
  bool WaitApplied() {
    return QTest::qWaitFor(
        [this] { return !form->PropApply().TimerProp->isActive() && !form->Effect().TimerCloseVst->isActive(); }, 20000);
  }
  int Committed(int ch) const { return form->Song.Channels[ch - 1].Instr; }
};

// The last program sent on a channel, -1 when none.
int LastProgram(const RecordingMidiOut& out, int ch) {
  const std::string prefix = "Program " + std::to_string(ch) + " ";
  for (auto it = out.sent.rbegin(); it != out.sent.rend(); ++it)
    if (it->rfind(prefix, 0) == 0) return std::stoi(it->substr(prefix.size()));
  return -1;
}

QStringList Q(const Log& log) {
  QStringList out;
  for (const auto& l : log) out << QString::fromStdString(l);
  return out;
}

bool Contains(const Log& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace

class FormPropTest : public QObject {
  Q_OBJECT

 private slots:
  void opensWithTheMainWindowsSettingsAndItsTexts() {
    Fixture f;
    f.form->Ctl<QComboBox>("CBoxPlay")->setCurrentIndex(1);
    f.Open();
    QCOMPARE(f.Dlg()->windowTitle(), QString("Properties"));
    QCOMPARE(f.D<QComboBox>("CBoxMInstr")->count(), 128);
    QCOMPARE(f.D<QComboBox>("CBoxMInstr")->itemText(0), QString("1 Acoustic Grand Piano"));
    QCOMPARE(f.D<QComboBox>("CBoxMInstr")->itemText(127), QString("128 Gunshot"));
    QCOMPARE(f.D<QComboBox>("CBoxGroup")->itemText(15), QString("121-128 Sound Effects"));
    QCOMPARE(f.D<QComboBox>("CBoxPlay")->currentText(), QString("Out B"));
    QCOMPARE(f.D<QComboBox>("CBoxMOut")->count(), 3);
    QCOMPARE(f.D<QListWidget>("CheckBoxMIn")->count(), 2);
    QCOMPARE(f.D<QComboBox>("CBoxSRate")->currentText(), QString("44100"));
    QCOMPARE(f.D<QComboBox>("CBoxBuffer")->itemText(2), QString("2048"));
    QCOMPARE(f.D<QLabel>("LblMInstr")->text(), QString("Midi Instrument"));
    QCOMPARE(f.D<QSpinBox>("SpinEditCh")->value(), 1);
    QVERIFY(!f.Dlg()->MInChanged);
  }

  void instrumentAndGroupPreviewOnTheChannelShown() {
    Fixture f;
    f.Open();
    const int committed3 = f.Committed(3);
    f.D<QSpinBox>("SpinEditCh")->setValue(3);
    QCOMPARE(LastProgram(f.Out(), 3), committed3);  // the channel's own copy is previewed
    QCOMPARE(f.form->App.FChannel, 3);
    f.Choose("CBoxGroup", 5);  // "41-48 Strings"
    QCOMPARE(f.D<QComboBox>("CBoxMInstr")->currentText(), QString("41 Violin"));
    QCOMPARE(f.Dlg()->iTempChInstr[2], 40);
    QCOMPARE(f.Out().sent.back(), RecordingMidiOut::Line("Program", 3, 40));
    f.Choose("CBoxMInstr", 24);
    QCOMPARE(f.D<QComboBox>("CBoxGroup")->currentText(), QString("25-32 Guitar"));
    QCOMPARE(f.Out().sent.back(), RecordingMidiOut::Line("Program", 3, 24));
    // Nothing is committed until OK: the song and the channel button keep the old program.
    QCOMPARE(f.Committed(3), committed3);
    QVERIFY(!f.form->App.ProjChange);
  }

  void channelTenShowsPercussionAndItsGroupSendsProgramZero() {
    Fixture f;
    f.Open();
    f.D<QSpinBox>("SpinEditCh")->setValue(10);
    QCOMPARE(f.D<QComboBox>("CBoxGroup")->count(), 1);
    QCOMPARE(f.D<QComboBox>("CBoxGroup")->currentText(), QString("Channel 10 Percussion"));
    QVERIFY(f.D<QComboBox>("CBoxMInstr")->isHidden());
    QVERIFY(f.D<QLabel>("LblMInstr")->isHidden());
    QCOMPARE(LastProgram(f.Out(), 10), -1);
    f.Choose("CBoxGroup", 0);
    QCOMPARE(f.Dlg()->iTempChInstr[9], 0);
    QCOMPARE(f.Out().sent.back(), RecordingMidiOut::Line("Program", 10, 0));
    f.D<QSpinBox>("SpinEditCh")->setValue(11);
    QVERIFY(!f.D<QComboBox>("CBoxMInstr")->isHidden());
  }

  void everyWayOutButOkPutsTheCommittedProgramsBack() {
    const char* ways[] = {"BtnCancel", "Escape", "frame"};
    for (const char* way : ways) {
      Fixture f;
      f.form->Ctl<QSpinBox>("SpinEditCh")->setValue(4);
      std::array<int, 16> before{};
      for (int ch = 1; ch <= 16; ++ch) before[ch - 1] = f.Committed(ch);
      f.Open();
      QCOMPARE(f.D<QSpinBox>("SpinEditCh")->value(), 4);
      for (int ch : {2, 5}) {
        f.D<QSpinBox>("SpinEditCh")->setValue(ch);
        f.Choose("CBoxMInstr", 100 + ch);
      }
      f.D<QSpinBox>("SpinEditCh")->setValue(10);
      f.Choose("CBoxGroup", 0);
      f.D<QSpinBox>("SpinEditCh")->setValue(7);
      if (std::string(way) == "BtnCancel")
        f.Click("BtnCancel");
      else if (std::string(way) == "Escape")
        QTest::keyClick(f.Dlg(), Qt::Key_Escape);
      else
        f.Dlg()->close();
      QVERIFY2(!f.Dlg()->isVisible(), way);
      for (int ch : {2, 5, 10}) QVERIFY2(LastProgram(f.Out(), ch) == f.Committed(ch), way);
      for (int ch = 1; ch <= 16; ++ch)
        QCOMPARE(f.Committed(ch), before[ch - 1]);  // the song kept its programs
      QCOMPARE(f.D<QSpinBox>("SpinEditCh")->value(), 7);
      QCOMPARE(f.form->Ctl<QSpinBox>("SpinEditCh")->value(), 7);
      QVERIFY(!f.form->PropApply().TimerProp->isActive());
      QVERIFY(!std::filesystem::exists(f.Props()) || *ReadLines(f.Props()) == DefaultPropLines());
    }
  }

  void theChannelFieldTakesOnlyTheArrowKeys() {
    struct Case {
      int start;
      Qt::Key key;
      int want;
    };
    const Case cases[] = {{5, Qt::Key_3, 5},     {5, Qt::Key_Backspace, 5}, {5, Qt::Key_Delete, 5},
                          {5, Qt::Key_Minus, 5}, {5, Qt::Key_PageUp, 5},    {5, Qt::Key_Up, 6},
                          {5, Qt::Key_Down, 4},  {16, Qt::Key_Up, 16},      {1, Qt::Key_Down, 1}};
    Fixture f;
    f.Open();
    auto* spin = f.D<QSpinBox>("SpinEditCh");
    for (const Case& c : cases) {
      spin->setValue(c.start);
      spin->setFocus();
      QTest::keyClick(spin, c.key);
      QVERIFY2(spin->value() == c.want, QByteArray::number(int(c.key)).constData());
      QVERIFY(f.Dlg()->isVisible());
    }
  }

  void unchangedOkWritesTheFileAndAppliesNothing() {
    Fixture f(false);
    f.Open();
    f.Click("BtnOK");
    QVERIFY(!f.Dlg()->isVisible());
    QVERIFY(std::filesystem::exists(f.Props()));
    QVERIFY(!f.form->PropApply().TimerProp->isActive());
    QVERIFY(!f.form->App.ProjChange);
    QVERIFY(f.devices.empty());
  }

  void noRecordDeviceIsReportedOncePerRun() {
    // Start-up tells it (the record device handler); the dialog then does not repeat it.
    Fixture f(true, false);
    for (const char* button : {"BtnOK", "BtnCancel", "BtnOK"}) {
      f.Open();
      f.Click(button);
    }
    QCOMPARE(std::count(f.dialogs.shown.begin(), f.dialogs.shown.end(), std::string(kNoRecordDeviceMessage)),
             1);
  }

  void okWithChangesCommitsAndAppliesEveryGroup() {
    Fixture f;
    f.Open();
    f.D<QSpinBox>("SpinEditCh")->setValue(4);
    f.Choose("CBoxMInstr", 56);
    f.Choose("CBoxMOut", 1);
    f.Choose("CBoxPlay", 2);
    f.Choose("CBoxSRate", 3);
    f.D<QListWidget>("CheckBoxMIn")->item(1)->setCheckState(Qt::Checked);
    QVERIFY(f.Dlg()->MInChanged);
    f.Click("BtnOK");
    QVERIFY(!f.Dlg()->isVisible());
    QVERIFY(f.form->App.ProjChange);
    QCOMPARE(f.Committed(4), 56);
    QVERIFY(f.form->PropApply().TimerProp->isActive());
    QVERIFY(f.form->App.Progress || f.form->PropApply().TimerPropTag == 0);
    QVERIFY(f.WaitApplied());
    QVERIFY(!f.form->App.Progress);
    QCOMPARE(f.form->PropApply().TimerPropTag, 0);
    QCOMPARE(f.form->FMidiOut, static_cast<IMWMIDIOut*>(&f.outs[1]));
    QCOMPARE(f.form->Ctl<QComboBox>("CBoxPlay")->currentIndex(), 2);
    QCOMPARE(f.form->Ctl<QComboBox>("CBoxSRate")->currentIndex(), 3);
    QCOMPARE(f.form->Ctl<QSpinBox>("SpinEditCh")->value(), 4);
    QCOMPARE(Q(f.devices), Q(Log{"InOpen 1", "InClose 0", "Open Out C"}));
    // The old device was silenced on every channel; the new one got each channel's own program.
    for (int ch = 1; ch <= 16; ++ch) {
      QVERIFY(Contains(f.outs[0].sent, RecordingMidiOut::Line("NotesOff", ch)));
      QCOMPARE(LastProgram(f.outs[1], ch), f.Committed(ch));
    }
    const auto& fresh = f.outs[1].sent;
    QCOMPARE(fresh.at(0), RecordingMidiOut::Line("NotesOff", 1));
    QCOMPARE(fresh.at(1), RecordingMidiOut::Line("Program", 1, f.Committed(1)));
    QCOMPARE(fresh.at(31), RecordingMidiOut::Line("Program", 16, f.Committed(16)));
    // The next start finds the same devices.
    const TPropSettings kept = ReadPropSettings(*ReadLines(f.Props()));
    QCOMPARE(kept.MidiOut, 1);
    QCOMPARE(kept.PlayDevice, 2);
    QCOMPARE(kept.SampleRateIndex, 3);
    QCOMPARE(kept.Channels[3].Instr, 56);
    QVERIFY(kept.MidiInTicked.at(1));
    QVERIFY(!kept.MidiInTicked.at(0));
  }

  // The output latency: the file's choice shown with the latency in force; Cancel keeps it, OK
  // hands the new one to the stream, which opens again for it on the device in use, and the
  // file keeps it.
  void theOutputLatencyIsShownChosenAndKept() {
    TPropLines props = DefaultPropLines();
    props[kPropLatencyLine] = "1024";
    Fixture f(true, true, props);
    std::vector<unsigned> told;
    f.form->Devices.SetOutputLatency = [&told](unsigned choice) { told.push_back(choice); };
    f.form->Devices.OutputLatencyInForce = [] { return 384u; };
    f.Open();
    auto* box = f.D<QComboBox>("CBoxLatency");
    QVERIFY(box);
    QCOMPARE(box->currentText(), QString("1024 frames (23.2 ms)"));
    QCOMPARE(box->itemText(0), QString("Automatic"));
    QCOMPARE(f.D<QLabel>("LblLatency")->text(), QString("In force: 384 frames (8.7 ms)"));
    f.Choose("CBoxLatency", 0);
    f.Click("BtnCancel");
    QVERIFY(told.empty());
    QCOMPARE(f.form->LiveSettings().OutputLatency, 1024u);

    f.Open();
    QCOMPARE(box->currentText(), QString("1024 frames (23.2 ms)"));
    f.Choose("CBoxLatency", 0);
    f.Click("BtnOK");
    QVERIFY(f.WaitApplied());
    QCOMPARE(told, std::vector<unsigned>{0});
    QVERIFY2(Contains(f.devices, "Open Out A"), "the stream opens again on the device in use");
    QCOMPARE(f.form->Ctl<QComboBox>("CBoxPlay")->currentIndex(), 0);
    QCOMPARE((*ReadLines(f.Props()))[kPropLatencyLine], std::string("0"));
    QCOMPARE(ReadPropSettings(*ReadLines(f.Props())).OutputLatency, 0u);

    // With another device too: that device's open takes the latency, and nothing opens twice.
    f.devices.clear();
    f.Open();
    f.Choose("CBoxLatency", 1);
    f.Choose("CBoxPlay", 2);
    f.Click("BtnOK");
    QVERIFY(f.WaitApplied());
    QCOMPARE(told.back(), 256u);
    QCOMPARE(std::count(f.devices.begin(), f.devices.end(), std::string("Open Out C")), 1);
    QCOMPARE(std::count(f.devices.begin(), f.devices.end(), std::string("Open Out A")), 0);
    QCOMPARE(ReadPropSettings(*ReadLines(f.Props())).OutputLatency, 256u);
  }

  void onlyAMidiInputTickedTakesTheApplyButLeavesTheSong() {
    Fixture f;
    f.Open();
    f.D<QListWidget>("CheckBoxMIn")->item(0)->setCheckState(Qt::Checked);
    f.Click("BtnOK");
    QVERIFY(f.WaitApplied());
    QVERIFY(!f.form->App.ProjChange);
    QCOMPARE(Q(f.devices), Q(Log{"InClose 1", "InOpen 0"}));  // the unchanged output is not reopened
    for (int ch = 1; ch <= 16; ++ch) QCOMPARE(LastProgram(f.Out(), ch), f.Committed(ch));
  }

  void aDeviceThatFailsKeepsThePreviousOne() {
    Fixture f;
    f.failingAudio = "Out B";
    f.Open();
    f.Choose("CBoxMOut", kFailingMidiOut);
    f.Choose("CBoxPlay", 1);
    f.Click("BtnOK");
    QVERIFY(f.WaitApplied());
    QCOMPARE(f.form->FMidiOut, static_cast<IMWMIDIOut*>(&f.outs[0]));
    QCOMPARE(f.form->Ctl<QComboBox>("CBoxMOut")->currentIndex(), 0);
    QCOMPARE(f.form->Ctl<QComboBox>("CBoxPlay")->currentIndex(), 0);
    QCOMPARE(Q(f.devices), Q(Log{"InClose 1", "InClose 0", "Open Out B", "Open Out A"}));
    QCOMPARE(f.dialogs.shown.size(), size_t(2));
    QVERIFY(f.dialogs.shown[0].find("Broken") != std::string::npos);
    QVERIFY(f.dialogs.shown[1].find("Out B") != std::string::npos);
    // The rest of the apply ran: the file was written with the devices in use.
    const TPropSettings kept = ReadPropSettings(*ReadLines(f.Props()));
    QCOMPARE(kept.MidiOut, 0);
    QCOMPARE(kept.PlayDevice, 0);
    QVERIFY(!f.form->App.Progress);
  }

  void aMidiInputThatFailsIsUntickedAndTheOthersStillOpen() {
    Fixture f;
    f.failingInput = 1;
    f.Open();
    for (int i : {0, 1}) f.D<QListWidget>("CheckBoxMIn")->item(i)->setCheckState(Qt::Checked);
    f.Click("BtnOK");
    QVERIFY(f.WaitApplied());
    QCOMPARE(Q(f.devices), Q(Log{"InOpen 0"}));
    QCOMPARE(f.dialogs.shown, (Log{"TMidiIn: the device cannot be opened"}));
    QCOMPARE(f.form->Ctl<QListWidget>("CheckBoxMIn")->item(1)->checkState(), Qt::Unchecked);
    const TPropSettings kept = ReadPropSettings(*ReadLines(f.Props()));
    QVERIFY(kept.MidiInTicked.at(0));
    QVERIFY(!kept.MidiInTicked.at(1));
  }

  void okWhilePlayingStopsAppliesAndPlaysAgain() {
    Fixture f;
    f.form->Transport().SpBtnPlayClick();
    QVERIFY(f.form->TimerMain->isActive());
    f.Open();
    f.Choose("CBoxPlay", 1);
    f.Click("BtnOK");
    QVERIFY(!f.form->TimerMain->isActive());
    QVERIFY(f.form->App.PropPlaying);
    QVERIFY(f.form->PropApply().TimerProp->isActive());
    // Busy while applying: the dialog refuses to open.
    f.dialogs.shown.clear();
    QTRY_VERIFY_WITH_TIMEOUT(f.form->App.Progress, 20000);
    f.form->PropApply().SpBtnPropClick();
    QCOMPARE(f.dialogs.shown, (Log{kBusyMessage}));
    QVERIFY(!f.Dlg()->isVisible());
    QVERIFY(f.WaitApplied());
    QVERIFY(f.form->TimerMain->isActive());
    QVERIFY(!f.form->App.PropPlaying);
    QCOMPARE(Q(f.devices), Q(Log{"InClose 1", "InClose 0", "Open Out B"}));
    f.form->Transport().SpBtnStopClick();
  }

  // The sound goes on: an unchanged play device is not reopened, and after a reopen playback
  // resumes only once the new stream plays.
  void okWhilePlayingReopensTheOutputOnlyForAnotherDevice() {
    {
      Fixture f;
      f.form->Transport().SpBtnPlayClick();
      f.Open();
      f.Choose("CBoxMOut", 1);
      f.Click("BtnOK");
      QVERIFY(f.WaitApplied());
      QTRY_VERIFY_WITH_TIMEOUT(f.form->TimerMain->isActive(), 20000);
      for (const std::string& d : f.devices) QVERIFY2(d.rfind("Open", 0) != 0, d.c_str());
      f.form->Transport().SpBtnStopClick();
    }
    Fixture f;
    bool flowing = true;
    f.form->Devices.OutputFlowing = [&flowing] { return flowing; };
    f.form->Devices.OpenAudioOutput = [&flowing,
                                       open = f.form->Devices.OpenAudioOutput](const std::string& device) {
      flowing = false;  // a new stream: its server may hold it back a while
      return open(device);
    };
    f.form->Transport().SpBtnPlayClick();
    QVERIFY(f.form->TimerMain->isActive());
    f.Open();
    f.Choose("CBoxPlay", 1);
    f.Click("BtnOK");
    QVERIFY(f.WaitApplied());
    QCOMPARE(Q(f.devices).filter("Open"), QStringList{"Open Out B"});
    QTest::qWait(100);
    QVERIFY2(!f.form->TimerMain->isActive(), "resumed before the new stream played");
    QVERIFY(f.form->Transport().PlayWaiting());
    flowing = true;
    QTRY_VERIFY_WITH_TIMEOUT(f.form->TimerMain->isActive(), 20000);
    QVERIFY(!f.form->Transport().PlayWaiting());
    f.form->Transport().SpBtnStopClick();

    // A Play on a stream that does not play yet waits; a Stop meanwhile cancels it.
    flowing = false;
    f.form->Transport().SpBtnPlayClick();
    QVERIFY(f.form->Transport().PlayWaiting());
    f.form->Transport().SpBtnPlayClick();  // a second press while it waits changes nothing
    f.form->Transport().SpBtnStopClick();
    QVERIFY(!f.form->Transport().PlayWaiting());
    flowing = true;
    QTest::qWait(100);
    QVERIFY2(!f.form->TimerMain->isActive(), "a cancelled Play started");
  }

  // No MIDI input device: the dialog says so beside its empty list.
  void anEmptyMidiInListSaysNoDeviceWasFound() {
    Fixture f;
    f.Open();
    QVERIFY(!f.D<QLabel>("LblNoMidiIn")->isVisible());
    f.Dlg()->close();
    f.form->Ctl<QListWidget>("CheckBoxMIn")->clear();
    f.Open();
    QVERIFY(f.D<QLabel>("LblNoMidiIn")->isVisible());
    QVERIFY(f.D<QLabel>("LblNoMidiIn")->text().startsWith("No MIDI input device was found"));
  }

  // A machine whose only capture devices are monitors records the program's own sound: said so.
  void onlyMonitorRecordDevicesAreTold() {
    Fixture f;
    f.Open();
    QVERIFY(!f.D<QLabel>("LblOnlyMonitors")->isVisible());
    f.Dlg()->close();
    auto* rec = f.form->Ctl<QComboBox>("CBoxRec");
    rec->clear();
    rec->addItems({"Monitor of Out A", "Monitor of Out B"});
    f.Open();
    QVERIFY(f.D<QLabel>("LblOnlyMonitors")->isVisible());
    QVERIFY(f.D<QLabel>("LblOnlyMonitors")->text().contains("not a microphone"));
  }

  void okWithTheEffectWindowOpenClosesItFirst() {
    Fixture f;
    f.form->FormVstEff->show();
    f.Open();
    f.Choose("CBoxPlay", 1);
    f.Click("BtnOK");
    QVERIFY(!f.form->FormVstEff->isVisible());
    QVERIFY(f.form->App.PropVstStop);
    QVERIFY(!f.form->PropApply().TimerProp->isActive());  // waits for the effect window's timer
    QVERIFY(f.form->Effect().TimerCloseVst->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(f.form->PropApply().TimerProp->isActive() || f.devices.size() == 1, 20000);
    QVERIFY(f.WaitApplied());
    QCOMPARE(Q(f.devices), Q(Log{"InClose 1", "InClose 0", "Open Out B"}));
    QVERIFY(!f.form->App.PropVstStop);
    QVERIFY(!f.form->App.WillOpenVst);
  }

  // Automatic raised the latency: the watch opens the stream again on the device in use, holds
  // the song over it and tells the raise once; a tick without a new raise opens nothing.
  void aRaisedLatencyReopensTheDeviceInUseAndIsToldOnce() {
    Fixture f;
    int raises = 0;
    unsigned inForce = 256;
    f.form->Devices.AudioOutputAlive = [] { return true; };
    f.form->Devices.OutputLatencyRaises = [&raises] { return raises; };
    f.form->Devices.OutputLatencyInForce = [&inForce] { return inForce; };
    f.form->AudioDevices().TimerAudioWatchTimer();
    QVERIFY(f.devices.empty());
    raises = 1;
    inForce = 384;
    f.form->AudioDevices().TimerAudioWatchTimer();
    QCOMPARE(Q(f.devices), Q(Log{"Open Out A"}));
    QCOMPARE(f.form->Ctl<QLabel>("PanelMess")->text(), QString("Output latency raised to 384 frames (8.7 ms) after drop-outs"));
    QVERIFY(!f.form->AudioDevices().SoundHeld());
    f.form->Ctl<QLabel>("PanelMess")->clear();
    f.form->AudioDevices().TimerAudioWatchTimer();
    QCOMPARE(Q(f.devices), Q(Log{"Open Out A"}));
    QVERIFY(f.form->Ctl<QLabel>("PanelMess")->text().isEmpty());
  }

  void aLostOutputIsReportedOnceAndTheDefaultDevicePlays() {
    Fixture f;
    std::deque<bool> alive{false, false, true, false};
    f.form->Devices.AudioOutputAlive = [&alive] {
      const bool a = alive.front();
      alive.pop_front();
      return a;
    };
    f.dialogs.shown.clear();
    for (int tick = 0; tick < 4; ++tick) f.form->AudioDevices().TimerAudioWatchTimer();
    QCOMPARE(Q(f.devices), Q(Log{"Open ", "Open ", "Open "}));  // "" is the default device
    QCOMPARE(f.dialogs.shown.size(), size_t(2));                // once per loss
    QVERIFY(f.dialogs.shown[0].find("\"Out A\" stopped working") != std::string::npos);
  }

  // A stream that ends with its sound server may say so before the server's watch does: no
  // device is lost then, nothing is opened and nothing told; the watch tells of the server.
  void aStreamThatEndsWithItsServerLosesNoDevice() {
    Fixture f;
    f.form->Devices.AudioOutputAlive = [] { return false; };
    bool serverGone = true;
    f.form->Devices.AudioServerAway = [&serverGone] { return serverGone; };
    f.dialogs.shown.clear();
    const std::size_t opened = f.devices.size();
    f.form->AudioDevices().TimerAudioWatchTimer();
    QCOMPARE(f.devices.size(), opened);
    QVERIFY(f.dialogs.shown.empty());
    serverGone = false;  // the server answers: the device itself went
    f.form->AudioDevices().TimerAudioWatchTimer();
    QCOMPARE(f.devices.size(), opened + 1);
    QCOMPARE(f.dialogs.shown.size(), size_t(1));
  }

  // The device chosen in Properties stays chosen from start to start by its name, wherever the
  // desktop's default puts it; gone, the default plays and the name is kept for its return; an
  // old file's "0" is the default; choosing entry 0 follows the default again. The file's index
  // is where the latest listing has the device, also when the list shown is older.
  void theChosenDeviceStaysChosenFromStartToStart() {
    TPropLines lines;
    {
      Fixture f;
      f.Open();
      f.Choose("CBoxPlay", 1);  // "Out B", not the default
      f.Click("BtnOK");
      QVERIFY(f.WaitApplied());
      QCOMPARE(Q(f.devices).filter("Open "), QStringList{"Open Out B"});
      f.outputs = {"Out B", "Out A", "Out C"};  // the default moved during the run
      f.form->WritePropFile();
      lines = LoadPropFile(f.Props()).Lines;
      QCOMPARE(QString::fromStdString(lines[28]), QString("0"));
      QCOMPARE(QString::fromStdString(lines[53]), QString("Out B"));
      QCOMPARE(QString::fromStdString(lines[54]), QString("0"));  // the record device: the default
    }
    const struct {
      const char* what;
      std::vector<std::string> listed;
      std::string plays, line28, line53;
    } starts[] = {
        {"the chosen device is the default now", {"Out B", "Out A", "Out C"}, "Out B", "0", "Out B"},
        {"the default is another again", {"Out A", "Out B", "Out C"}, "Out B", "1", "Out B"},
        {"a device came before it", {"Out A", "Out New", "Out C", "Out B"}, "Out B", "3", "Out B"},
        {"it is gone: the default plays", {"Out A", "Out C"}, "Out A", "0", "Out B"},
        {"it is back", {"Out C", "Out B"}, "Out B", "1", "Out B"},
    };
    for (const auto& c : starts) {
      Fixture f(true, true, lines, c.listed);
      QCOMPARE(f.form->Ctl<QComboBox>("CBoxPlay")->currentText().toStdString(), c.plays);
      f.Open();
      QVERIFY2(f.D<QComboBox>("CBoxPlay")->currentText().toStdString() == c.plays, c.what);
      f.Click("BtnOK");
      QVERIFY(f.WaitApplied());
      lines = LoadPropFile(f.Props()).Lines;
      QVERIFY2(lines[28] == c.line28, (std::string(c.what) + ": " + lines[28]).c_str());
      QVERIFY2(lines[53] == c.line53, c.what);
    }
    {
      // Entry 0 chosen: the desktop's default from now on.
      Fixture f(true, true, lines, {"Out C", "Out B"});
      f.Open();
      f.Choose("CBoxPlay", 0);
      f.Click("BtnOK");
      QVERIFY(f.WaitApplied());
      QCOMPARE(Q(f.devices).filter("Open "), QStringList{"Open Out C"});
      lines = LoadPropFile(f.Props()).Lines;
      QCOMPARE(QString::fromStdString(lines[53]), QString("0"));
    }
    Fixture later(true, true, lines, {"Out A", "Out B", "Out C"});
    QCOMPARE(later.form->Ctl<QComboBox>("CBoxPlay")->currentText(), QString("Out A"));
    // A file of an older program: its index, and its "0" the default.
    TPropLines old = DefaultPropLines();
    old[28] = "2";
    Fixture byIndex(true, true, old, {"Out A", "Out B", "Out C"});
    QCOMPARE(byIndex.form->Ctl<QComboBox>("CBoxPlay")->currentText(), QString("Out C"));
    byIndex.form->WritePropFile();
    QCOMPARE(QString::fromStdString(LoadPropFile(byIndex.Props()).Lines[53]), QString("Out C"));
  }

  void firstRunOpensTheDialogAndWaitsForTheApplyBeforeTheDemoQuestion() {
    Fixture f(false);
    QVERIFY(f.form->App.ChooseProp);
    f.dialogs.answers = {TDlgAnswer::No};
    QTimer::singleShot(50, [&f] {
      f.Choose("CBoxMOut", 1);
      f.Click("BtnOK");
    });
    f.form->TimerMessTimer();
    QCOMPARE(f.dialogs.shown, (Log{kSelectAudioSettings}));
    QVERIFY(f.form->TimerMess->isActive());
    QVERIFY(f.WaitApplied());
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->TimerMess->isActive(), 20000);
    QCOMPARE(f.dialogs.shown, (Log{kSelectAudioSettings, kLoadDemoQuestion}));
    QCOMPARE(ReadPropSettings(*ReadLines(f.Props())).MidiOut, 1);
  }
};

QTEST_MAIN(FormPropTest)
#include "form_prop_uitest.moc"
