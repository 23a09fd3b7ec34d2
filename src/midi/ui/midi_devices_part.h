#pragma once
// The live MIDI device settings of the main window: the output device, the inputs ticked and the
// instrument group, with the watch of an output device that is not the synthesiser. GUI thread
// only.
#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "window/ui/window_part.h"

class QComboBox;
class QListWidget;
class QTimer;

namespace qv {

class IMWMIDIOut;

// What the MIDI devices need of the rest of the window beyond its context.
class IMidiDevicesHost {
 public:
  virtual ~IMidiDevicesHost() = default;
  virtual IMWMIDIOut* MidiOut() = 0;  // the output device in use; none before one is open
  virtual void SetMidiOut(IMWMIDIOut* out) = 0;
  virtual IMWMIDIOut* OpenMidiOut(int index) = 0;  // none: it could not be opened
  // Whether an output device's state can be asked, and why device index does not play now
  // (empty: it plays).
  virtual bool WatchesMidiOut() = 0;
  virtual std::string MidiOutStatus(int index) = 0;
  virtual bool OpensMidiIn() = 0;  // MIDI inputs can be opened at all
  virtual void SetMidiInOpen(int index, bool open) = 0;  // throws when it cannot be opened
  virtual void AllNotesOff() = 0;   // the channel panel's sounding notes
  virtual int MainChannel() = 0;    // SpinEditCh
  virtual void MainChannelChanged() = 0;  // SpinEditCh's handler
  virtual QString StatusText() = 0;  // what the status line (PanelMess) shows
  virtual void ClearStatus() = 0;
};

class TMidiDevicesPart : public TWindowPart<IMidiDevicesHost> {
  Q_OBJECT

 public:
  TMidiDevicesPart(IWindowContext& context, IMidiDevicesHost& host);

  // The controls, made where the window's layout places them: CheckBoxMIn, CBoxMOut, CBoxGroup,
  // CBoxMInstr.
  void BuildSettings(QWidget* parent);
  QListWidget* CheckBoxMIn() const { return inputs_; }
  QComboBox* CBoxMOut() const { return out_; }
  QComboBox* CBoxGroup() const { return group_; }
  QComboBox* CBoxMInstr() const { return instr_; }

  // The output device at index of CBoxMOut is the one in use (already open).
  void UseMidiOut(int index);
  // The properties' settings of these controls: shown quietly (an index out of the lists'
  // range leaves its list as it is), and given back as the controls hold them.
  bool SelectMidiOut(int index);  // false: no such device
  void ShowInputTicks(const std::vector<bool>& ticked);
  void SelectGroupAndInstrument(int group, int instr);
  void KeepSettings(TPropSettings& s) const;
  // The MIDI output device's state is shown while a device other than the synthesiser is in use.
  void WatchMidiOut();
  void SilenceAllChannels();

 public slots:
  void CBoxMOutChange();
  void CheckBoxMInClickCheck();
  void CBoxGroupChange();
  void TimerMidiOutTimer();

 private:
  QListWidget* inputs_ = nullptr;
  QComboBox* out_ = nullptr;
  QComboBox* group_ = nullptr;
  QComboBox* instr_ = nullptr;
  int midiOutInUse_ = 0;            // CBoxMOut index of the device in use
  QTimer* timerMidiOut_ = nullptr;  // 500 ms, while a device other than the synthesiser is in use
  std::string midiOutStatus_;       // what PanelMess shows of it, empty while it plays
  bool midiOutPlayed_ = false;      // the device in use has played since it was chosen
};

}  // namespace qv
