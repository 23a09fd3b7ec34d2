#pragma once
// TMWMIDIOut: turns every IMWMIDIOut operation into the bytes of one MIDI 1.0 message and hands
// them to a byte port, remembering per channel which keys sound.
#include <array>
#include <atomic>
#include <memory>
#include <string>

#include "midi/midi_out.h"

namespace qv {

// Raises EMWMIDIError "Invalid MIDI channel number (%d)" for a channel outside 1..16.
void CheckMIDIChannelNum(TMIDIChannel channel);

// "C3" for note 60: note name, then note div 12 - 2.
std::string MIDINoteToStr(int note);

// A note moved by octaves into 0..127, so that no data byte is ever above 127.
int FoldMidiNote(int note);

// The length of the message a status byte opens (1..3); 0 for a system-exclusive start.
std::size_t MidiMessageLength(std::uint8_t status);

// Threads: GUI (devices, settings), any (the sends: step timer, MIDI input, GUI; one send
// lock per device)
class TMWMIDIOut final : public IMWMIDIOut {
 public:
  explicit TMWMIDIOut(std::shared_ptr<IMidiPort> port);
  ~TMWMIDIOut() override;
  TMWMIDIOut(const TMWMIDIOut&) = delete;
  TMWMIDIOut& operator=(const TMWMIDIOut&) = delete;

  TMIDINotes GetActiveNotes(TMIDIChannel channel) override;
  std::string GetName() const override;
  TMIDIStatusByte GetMIDIStatus() const override { return FMIDIStatus.load(); }
  bool GetRunningStatusEnabled() const override { return FRunningStatusEnabled.load(); }
  void SetRunningStatusEnabled(bool value) override;
  void SendMessage(const std::uint8_t* data, std::size_t length) override;

  void SendNoteOff(TMIDIChannel channel, int key, int velocity) override;
  void SendNoteOn(TMIDIChannel channel, int key, int velocity) override;
  void SendPolyphonicKeyPressure(TMIDIChannel channel, int key, int value) override;
  void SendControlChange(TMIDIChannel channel, int controllerNum, int value) override;
  void SendControlChangeHR(TMIDIChannel channel, int controllerNum, int value) override;
  void SendSwitchChange(TMIDIChannel channel, int controllerNum, bool value) override;
  void SendProgramChange(TMIDIChannel channel, int program) override;
  void SendChannelPressure(TMIDIChannel channel, int value) override;
  void SendPitchWheelChange(TMIDIChannel channel, int value) override;
  void SendPitchWheelPos(TMIDIChannel channel, float value) override;
  void SelectProgram(TMIDIChannel channel, int bankNum, int programNum) override;

  // The named controllers, each in its 7-bit and its 14-bit (HR) form, made from one list of
  // names and controller numbers.
#define QV_NAMED_CONTROLLERS(X)                         \
  X(SendModulationWheelChange, MIDICCModulationWheel)   \
  X(SendBreathControlChange, MIDICCBreathControl)       \
  X(SendFootControllerChange, MIDICCFootController)     \
  X(SendPortamentoTimeChange, MIDICCPortamentoTime)     \
  X(SendDataEntry, MIDICCDataEntry)                     \
  X(SendChannelVolumeChange, MIDICCChannelVolume)       \
  X(SendBalanceChange, MIDICCBalance)                   \
  X(SendPanChange, MIDICCPan)                           \
  X(SendExpressionChange, MIDICCExpression)
#define QV_CONTROLLER_MESSAGES(name, controller)                                           \
  void name(TMIDIChannel c, int v) override { SendControlChange(c, controller, v); }     \
  void name##HR(TMIDIChannel c, int v) override { SendControlChangeHR(c, controller, v); }
  QV_NAMED_CONTROLLERS(QV_CONTROLLER_MESSAGES)
#undef QV_CONTROLLER_MESSAGES
#undef QV_NAMED_CONTROLLERS

  void SwitchSustain(TMIDIChannel c, bool v) override { SendSwitchChange(c, MIDICCSustain, v); }
  void SwitchPortamento(TMIDIChannel c, bool v) override { SendSwitchChange(c, MIDICCPortamento, v); }
  void SwitchSostenuto(TMIDIChannel c, bool v) override { SendSwitchChange(c, MIDICCSustenuto, v); }
  void SwitchSoftPedal(TMIDIChannel c, bool v) override { SendSwitchChange(c, MIDICCSoftPedal, v); }
  void SwitchLegato(TMIDIChannel c, bool v) override { SendSwitchChange(c, MIDICCLegato, v); }
  void SwitchHold2(TMIDIChannel c, bool v) override { SendSwitchChange(c, MIDICCHold2, v); }

  void SwitchAllSoundOff(TMIDIChannel channel) override;
  void ResetAllControllers(TMIDIChannel channel) override;
  void SwitchLocalControl(TMIDIChannel channel, bool value) override;
  void SwitchAllNotesOff(TMIDIChannel channel) override;
  void SwitchOmniModeOff(TMIDIChannel channel) override;
  void SwitchOmniModeOn(TMIDIChannel channel) override;
  void SwitchMonoModeOn(TMIDIChannel channel, int channelCount) override;
  void SwitchPolyModeOn(TMIDIChannel channel) override;
  void SendSingleNoteTuningChange(int targetDeviceID, int tuningProgramNum,
                                  const std::vector<TSingleNoteTuningData>& tuningData) override;
  bool NoteIsOn(TMIDIChannel channel, int key) override;
  void SwitchActiveNotesOff(TMIDIChannel channel) override;
  void SwitchActiveNotesOff() override;

  const std::shared_ptr<IMidiPort>& Port() const { return port_; }

 private:
  // One word of a channel's key set; atomics, because the GUI, sequencer and MIDI input
  // threads send on one output.
  using TNoteWords = std::array<std::atomic<std::uint64_t>, 2>;

  void SendChannelMessage(TMIDIStatusByte msg, TMIDIChannel channel, int data1, int data2);
  void SendModeMessage(TMIDIChannel channel, int controller, int value);
  bool IsRunningStatus(TMIDIStatusByte status) const;
  void AddNote(TMIDIChannel channel, int key);
  void RemoveNote(TMIDIChannel channel, int key);
  void ClearNotes(TMIDIChannel channel);

  std::shared_ptr<IMidiPort> port_;
  std::atomic<TMIDIStatusByte> FMIDIStatus{MIDIInvalidStatus};
  std::atomic<bool> FRunningStatusEnabled{false};
  std::array<TNoteWords, 16> FActiveNotes{};
};

}  // namespace qv
