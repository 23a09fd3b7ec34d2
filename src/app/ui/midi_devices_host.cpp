// What the MIDI devices are given of the window: the output device in use, the device seams,
// the channel panel and the status line. GUI thread only.
#include <QLabel>

#include "app/ui/form_main.h"
#include "midi/ui/midi_devices_part.h"

namespace qv {
namespace {

class TMidiDevicesHost final : public IMidiDevicesHost {
 public:
  explicit TMidiDevicesHost(TFormMain& form) : f_(form) {}
  IMWMIDIOut* MidiOut() override { return f_.FMidiOut; }
  void SetMidiOut(IMWMIDIOut* out) override { f_.FMidiOut = out; }
  IMWMIDIOut* OpenMidiOut(int index) override {
    return f_.Services().MidiOut ? f_.Services().MidiOut(index) : nullptr;
  }
  bool WatchesMidiOut() override { return static_cast<bool>(f_.Services().MidiOutStatus); }
  std::string MidiOutStatus(int index) override { return f_.Services().MidiOutStatus(index); }
  bool OpensMidiIn() override { return static_cast<bool>(f_.Devices.SetMidiInOpen); }
  void SetMidiInOpen(int index, bool open) override { f_.Devices.SetMidiInOpen(index, open); }
  void AllNotesOff() override { f_.Channels().AllNotesOff(); }
  int MainChannel() override { return f_.Channels().SpinChannel(); }
  void MainChannelChanged() override { f_.Channels().SpinEditChChange(); }
  QString StatusText() override { return Mess()->text(); }
  void ClearStatus() override { Mess()->clear(); }

 private:
  QLabel* Mess() { return f_.StatusLine(); }  // the message label is the window's own
  TFormMain& f_;
};

}  // namespace

std::unique_ptr<IMidiDevicesHost> MakeMidiDevicesHost(TFormMain& form) {
  return std::make_unique<TMidiDevicesHost>(form);
}

}  // namespace qv
