// The MIDI devices on their own, made with a stand-in window and host: a device that cannot be
// opened, the watch of an output device whose server goes and comes back, inputs that fail.
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "edit/edit_bracket.h"
#include "midi/midi_out.h"
#include "midi/ui/midi_devices_part.h"
#include "recording_midi_out.h"
#include "scripted_dialogs.h"
#include "song/song_types.h"
#include "window/app_state.h"
#include "fake_window_context.h"
#include "window/ui/window_context.h"

using namespace qv;
using qvtest::RecordingMidiOut;

namespace {


// Answers the part from plain maps that a test fills in beforehand, so each device or input is
// steered by its index. An index that was never set gives no device, an empty status and a closed
// input.
class FakeHost final : public IMidiDevicesHost {
 public:
  explicit FakeHost(qvtest::FakeWindowContext& context) : ctx_(context) {}
  // A map leaves its elements in place when others are added, so inUse and the tests can hold
  // addresses into it.
  std::map<int, RecordingMidiOut> devices;  // the ones that open
  IMWMIDIOut* inUse = nullptr;
  std::map<int, std::string> statusOf;
  std::set<int> failingInputs;
  std::map<int, bool> inputOpen;
  // Tells whether a switch went through: 0 after a refused device, 1 after one that opened.
  int channelRuns = 0;
  IMWMIDIOut* MidiOut() override { return inUse; }
  void SetMidiOut(IMWMIDIOut* out) override { inUse = out; }
  IMWMIDIOut* OpenMidiOut(int index) override {
    // Looked up with find, because the [] operator would create the missing device and every index
    // would then open.
    auto it = devices.find(index);
    return it == devices.end() ? nullptr : &it->second;
  }
  bool WatchesMidiOut() override { return true; }
  std::string MidiOutStatus(int index) override { return statusOf[index]; }
  bool OpensMidiIn() override { return true; }
  void SetMidiInOpen(int index, bool open) override {
    // Only opening can fail. The throw comes before the assignment, so an input that failed gets
    // no entry in inputOpen.
    if (open && failingInputs.count(index)) throw std::runtime_error("input " + std::to_string(index) + " is busy");
    inputOpen[index] = open;
  }
  void AllNotesOff() override {}
  int MainChannel() override { return 3; }
  void MainChannelChanged() override { ++channelRuns; }
  QString StatusText() override { return QString::fromStdString(ctx_.status); }
  void ClearStatus() override { ctx_.status.clear(); }

 private:
  qvtest::FakeWindowContext& ctx_;
};

// The order of the members matters: the host keeps a reference to the context, and the part is
// given both, so each must be built after what it uses and destroyed before it.
struct Fixture {
  qvtest::FakeWindowContext context;
  FakeHost host{context};
  TMidiDevicesPart part{context, host};
  Fixture() {
    part.BuildSettings(&context.window);
    part.CBoxMOut()->addItems({"Synth", "Port A", "Port B"});
    // Using [] creates outputs 0 and 1. Index 2 is left out, so "Port B" can be chosen in the list
    // but does not open.
    host.devices[0];
    host.devices[1];
    host.inUse = &host.devices[0];
    // Gives each channel a program of its own, so a mix-up of channels shows: the sixteenth has c
    // = 15 and program 25, which is recorded as "Program 16 25".
    for (int c = 0; c < kChannels; ++c) context.song.Channels[c].Instr = c + 10;
  }
  int ProgramsSent(const RecordingMidiOut& out) const {
    int n = 0;
    // rfind from position 0 matches only at the start of the line, and the comparison adds 1 or 0.
    for (const auto& line : out.sent) n += line.rfind("Program ", 0) == 0;
    return n;
  }
};

}  // namespace

class MidiDevicesPartTest : public QObject {
  Q_OBJECT

 private slots:
  void DeviceThatDoesNotOpenLeavesTheOneInUse() {
    Fixture f;
    f.part.CBoxMOut()->setCurrentIndex(2);  // Port B does not open
    // The error reaches the caller, but only after the part has set the list back to the device
    // still in use.
    QVERIFY_THROWS_EXCEPTION(EMWMIDIError, f.part.CBoxMOutChange());
    QCOMPARE(f.part.CBoxMOut()->currentIndex(), 0);
    QCOMPARE(f.host.inUse, &f.host.devices[0]);
    // The device in use was silenced before the other was tried.
    QCOMPARE(f.host.devices[0].sent.front(), RecordingMidiOut::Line("NotesOff", 1));
    QCOMPARE(f.host.channelRuns, 0);
  }

  void NewDeviceGetsTheSongsPrograms() {
    Fixture f;
    f.part.CBoxMOut()->setCurrentIndex(1);
    f.part.CBoxMOutChange();
    QCOMPARE(f.host.inUse, &f.host.devices[1]);
    QCOMPARE(f.ProgramsSent(f.host.devices[1]), kChannels);
    QVERIFY(std::count(f.host.devices[1].sent.begin(), f.host.devices[1].sent.end(),
                       RecordingMidiOut::Line("Program", 16, 25)) == 1);
    // The 3 is what the host's MainChannel returns, so the switch also takes the main channel over
    // into the application state.
    QCOMPARE(f.context.app.FChannel, 3);
    QCOMPARE(f.host.channelRuns, 1);
  }

  void DeviceBackAfterItsServerReturnGetsTheProgramsAgain() {
    Fixture f;
    f.part.CBoxMOut()->setCurrentIndex(1);
    f.part.CBoxMOutChange();
    RecordingMidiOut& port = f.host.devices[1];
    // This tick finds an empty status, which marks the device as having played. Without it the
    // later recovery would count as a first sound and send no programs.
    f.part.TimerMidiOutTimer();  // it plays
    // Drops the programs sent by the switch itself, so the counts below see only what the timer
    // sends.
    port.clear();
    f.host.statusOf[1] = "Port A: its server is away.";
    f.part.TimerMidiOutTimer();
    QCOMPARE(f.context.status, std::string("Port A: its server is away."));
    QCOMPARE(f.ProgramsSent(port), 0);
    f.host.statusOf[1].clear();
    f.part.TimerMidiOutTimer();
    QCOMPARE(f.context.status, std::string());
    QCOMPARE(f.ProgramsSent(port), kChannels);
  }

  void DeviceThatNeverPlayedGetsNoProgramsOnItsFirstSound() {
    Fixture f;
    // Set before the switch, so no tick finds this device playing before its status clears.
    f.host.statusOf[1] = "Port A: opening.";
    f.part.CBoxMOut()->setCurrentIndex(1);
    f.part.CBoxMOutChange();
    RecordingMidiOut& port = f.host.devices[1];
    port.clear();
    // The text shown is no longer the device's own, so the timer must leave it when the device's
    // status clears.
    f.context.status = "Saved.";  // another message since
    f.host.statusOf[1].clear();
    f.part.TimerMidiOutTimer();
    QCOMPARE(f.context.status, std::string("Saved."));
    QCOMPARE(f.ProgramsSent(port), 0);
  }

  void InputThatFailsIsUntickedAndTold() {
    Fixture f;
    auto* inputs = f.part.CheckBoxMIn();
    for (const char* name : {"In A", "In B", "In C"}) {
      auto* item = new QListWidgetItem(name, inputs);
      item->setCheckState(Qt::Checked);
    }
    // Index 1 is "In B", in the middle, so the test also shows that one failure does not keep the
    // input after it from opening.
    f.host.failingInputs = {1};
    f.part.CheckBoxMInClickCheck();
    QCOMPARE(inputs->item(1)->checkState(), Qt::Unchecked);
    QCOMPARE(inputs->item(0)->checkState(), Qt::Checked);
    QVERIFY(f.host.inputOpen[0] && f.host.inputOpen[2]);
    QCOMPARE(f.context.dialogs.shown, (std::vector<std::string>{"input 1 is busy"}));
  }

  void GroupChoosesItsFirstInstrument() {
    Fixture f;
    // General MIDI has eight instruments to a group, so group 5, counted from 0, starts at 5 * 8 =
    // 40.
    f.part.CBoxGroup()->setCurrentIndex(5);
    f.part.CBoxGroupChange();
    QCOMPARE(f.part.CBoxMInstr()->currentIndex(), 40);
  }
};

QTEST_MAIN(MidiDevicesPartTest)
#include "midi_devices_part_uitest.moc"
