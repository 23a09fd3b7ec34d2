/*
 * Defines the program's MIDI output contract: an abstract set of sends, the byte port that
 * finished messages leave through, and the exceptions both raise. A caller holds an IMWMIDIOut and
 * sends by channel and musical value; TMWMIDIOut implements it by encoding each call and passing
 * the bytes to an IMidiPort. The playing calls are pure virtual, while the rest have default
 * bodies that throw or give a neutral answer. Failures travel as a TMidiError inside the
 * exception, so a handler can read either the code or the words.
 */
#pragma once
// The MIDI output interface the program plays through, and its encoder over a byte port.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi/midi_messages.h"
#include "midi/midi_types.h"

namespace qv {

// The MIDI layer's exceptions carry what went wrong with its words (MidiErrorMessage's).
class EMWError : public std::runtime_error {
 public:
  // The words are made once, here, so what() needs no further formatting; the error itself is kept
  // beside them for handlers that decide by code.
  explicit EMWError(const TMidiError& error) : std::runtime_error(MidiErrorMessage(error)), error_(error) {}
  // A device's or library's own words.
  explicit EMWError(const std::string& reason) : EMWError(TMidiError{EMidiError::System, 0, {}, reason}) {}
  // The reference points into the exception object, so copy the error if it must outlive the
  // handler.
  const TMidiError& Error() const { return error_; }

 private:
  TMidiError error_;
};

// Derives from EMWError, so a handler for EMWError also catches this one; list the narrower
// handler first.
class EMWMIDIError : public EMWError {
 public:
  using EMWError::EMWError;
};

using TMIDIChannel = int;  // 1..16; anything else raises EMWMIDIError

// Where encoded messages go: one device (the embedded synthesiser, an ALSA port).
// Send gets exactly the message's own bytes (1..3).
class IMidiPort {
 public:
  // Virtual because ports are held and destroyed through this interface.
  virtual ~IMidiPort() = default;
  // The bytes belong to the caller and may sit in a local buffer, as in
  // TMWMIDIOut::SendChannelMessage, so a port that queues them must copy them before it returns.
  // TMWMIDIOut also hands system-exclusive messages over whole: a tuning change with one entry is
  // 12 bytes long.
  virtual void Send(const std::uint8_t* bytes, std::size_t length) = 0;
  virtual std::string Name() const = 0;
};

// A new implementation must write the nine pure sends; each other call it leaves out keeps its
// default below.
class IMWMIDIOut {
 public:
  virtual ~IMWMIDIOut() = default;
  // TMWMIDIOut folds a note outside 0..127 by octaves and clamps the velocity, so neither raises
  // an error there.
  virtual void SendNoteOn(TMIDIChannel channel, int note, int velocity) = 0;
  virtual void SendNoteOff(TMIDIChannel channel, int note, int velocity) = 0;
  virtual void SendProgramChange(TMIDIChannel channel, int program) = 0;
  virtual void SendChannelVolumeChange(TMIDIChannel channel, int value) = 0;
  virtual void SendPanChange(TMIDIChannel channel, int value) = 0;
  // HR calls take a 14-bit value, 0..16383, while the plain controller calls take 0..127.
  virtual void SendModulationWheelChangeHR(TMIDIChannel channel, int value) = 0;
  // The value is 14-bit with the wheel at rest at 8192 (MIDIPitchWheelCenter), not at 0.
  virtual void SendPitchWheelChange(TMIDIChannel channel, int value) = 0;
  virtual void ResetAllControllers(TMIDIChannel channel) = 0;
  virtual void SwitchAllNotesOff(TMIDIChannel channel) = 0;

  // The rest of the message set. They default to an error, so that test doubles which only
  // play notes need not write them; TMWMIDIOut implements every one.
  virtual TMIDINotes GetActiveNotes(TMIDIChannel) { Unsupported("GetActiveNotes"); }
  // The const queries answer neutrally instead of throwing, so asking about an output that lacks
  // them does no harm to the caller.
  virtual std::string GetName() const { return {}; }
  // Zero cannot be mistaken for a real status, since status bytes start at 0x80.
  virtual TMIDIStatusByte GetMIDIStatus() const { return MIDIInvalidStatus; }
  virtual bool GetRunningStatusEnabled() const { return false; }
  virtual void SetRunningStatusEnabled(bool) { Unsupported("SetRunningStatusEnabled"); }
  virtual void SendMessage(const std::uint8_t*, std::size_t) { Unsupported("SendMessage"); }
  virtual void SendPolyphonicKeyPressure(TMIDIChannel, int, int) { Unsupported("SendPolyphonicKeyPressure"); }
  virtual void SendControlChange(TMIDIChannel, int, int) { Unsupported("SendControlChange"); }
  virtual void SendControlChangeHR(TMIDIChannel, int, int) { Unsupported("SendControlChangeHR"); }
  virtual void SendSwitchChange(TMIDIChannel, int, bool) { Unsupported("SendSwitchChange"); }
  virtual void SendChannelPressure(TMIDIChannel, int) { Unsupported("SendChannelPressure"); }
  // TMWMIDIOut takes -1.0..1.0 here, with 0 as the centre.
  virtual void SendPitchWheelPos(TMIDIChannel, float) { Unsupported("SendPitchWheelPos"); }
  // The arguments after the channel are the bank, then the program.
  virtual void SelectProgram(TMIDIChannel, int, int) { Unsupported("SelectProgram"); }
  virtual void SendModulationWheelChange(TMIDIChannel, int) { Unsupported("SendModulationWheelChange"); }
  virtual void SendBreathControlChange(TMIDIChannel, int) { Unsupported("SendBreathControlChange"); }
  virtual void SendFootControllerChange(TMIDIChannel, int) { Unsupported("SendFootControllerChange"); }
  virtual void SendPortamentoTimeChange(TMIDIChannel, int) { Unsupported("SendPortamentoTimeChange"); }
  virtual void SendDataEntry(TMIDIChannel, int) { Unsupported("SendDataEntry"); }
  virtual void SendBalanceChange(TMIDIChannel, int) { Unsupported("SendBalanceChange"); }
  virtual void SendExpressionChange(TMIDIChannel, int) { Unsupported("SendExpressionChange"); }
  virtual void SendBreathControlChangeHR(TMIDIChannel, int) { Unsupported("SendBreathControlChangeHR"); }
  virtual void SendFootControllerChangeHR(TMIDIChannel, int) { Unsupported("SendFootControllerChangeHR"); }
  virtual void SendPortamentoTimeChangeHR(TMIDIChannel, int) { Unsupported("SendPortamentoTimeChangeHR"); }
  virtual void SendDataEntryHR(TMIDIChannel, int) { Unsupported("SendDataEntryHR"); }
  virtual void SendChannelVolumeChangeHR(TMIDIChannel, int) { Unsupported("SendChannelVolumeChangeHR"); }
  virtual void SendBalanceChangeHR(TMIDIChannel, int) { Unsupported("SendBalanceChangeHR"); }
  virtual void SendPanChangeHR(TMIDIChannel, int) { Unsupported("SendPanChangeHR"); }
  virtual void SendExpressionChangeHR(TMIDIChannel, int) { Unsupported("SendExpressionChangeHR"); }
  virtual void SwitchSustain(TMIDIChannel, bool) { Unsupported("SwitchSustain"); }
  virtual void SwitchPortamento(TMIDIChannel, bool) { Unsupported("SwitchPortamento"); }
  virtual void SwitchSostenuto(TMIDIChannel, bool) { Unsupported("SwitchSostenuto"); }
  virtual void SwitchSoftPedal(TMIDIChannel, bool) { Unsupported("SwitchSoftPedal"); }
  virtual void SwitchLegato(TMIDIChannel, bool) { Unsupported("SwitchLegato"); }
  virtual void SwitchHold2(TMIDIChannel, bool) { Unsupported("SwitchHold2"); }
  virtual void SwitchAllSoundOff(TMIDIChannel) { Unsupported("SwitchAllSoundOff"); }
  virtual void SwitchLocalControl(TMIDIChannel, bool) { Unsupported("SwitchLocalControl"); }
  virtual void SwitchOmniModeOff(TMIDIChannel) { Unsupported("SwitchOmniModeOff"); }
  virtual void SwitchOmniModeOn(TMIDIChannel) { Unsupported("SwitchOmniModeOn"); }
  virtual void SwitchMonoModeOn(TMIDIChannel, int) { Unsupported("SwitchMonoModeOn"); }
  virtual void SwitchPolyModeOn(TMIDIChannel) { Unsupported("SwitchPolyModeOn"); }
  virtual void SendSingleNoteTuningChange(int, int, const std::vector<TSingleNoteTuningData>&) {
    Unsupported("SendSingleNoteTuningChange");
  }
  // Answers false rather than throwing, so an output that tracks no keys reports none as sounding.
  virtual bool NoteIsOn(TMIDIChannel, int) { return false; }
  virtual void SwitchActiveNotesOff(TMIDIChannel) { Unsupported("SwitchActiveNotesOff"); }
  // Overriding just one of the two overloads hides the other in the derived class, so override
  // both together.
  virtual void SwitchActiveNotesOff() { Unsupported("SwitchActiveNotesOff"); }

 protected:
  // Being noreturn lets GetActiveNotes above have a return type and no return statement. The name
  // passed in becomes the error's Reason.
  [[noreturn]] static void Unsupported(const char* what) {
    throw EMWMIDIError({EMidiError::Unsupported, 0, {}, what});
  }
};

}  // namespace qv
