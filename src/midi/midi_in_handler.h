#pragma once
// The handling of one short message from a MIDI input device: echo on the current channel,
// channel select, note entry, pitch and modulation. It runs on the MIDI input thread; the main
// window is reached through IMidiInTarget and decides which steps it hands to the GUI thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/midi_out.h"

namespace qv {

// The last message as text, each byte as two upper-case hex digits ("90", "3C 00").
struct TMidiInTexts {
  std::string sStatus, sData1, sData2, sData1Data2;
};

class IMidiInTarget {
 public:
  virtual ~IMidiInTarget() = default;
  virtual bool WillCloseApp() const = 0;
  virtual bool ChSelectDown() const = 0;                  // SpBtnChSelect
  virtual bool KeyVelocityDown() const = 0;               // SpBtnVelocity
  virtual bool ChannelButtonDown(int channel) const = 0;  // SpBtnCh1..SpBtnCh16
  virtual int KeyboardVelocity() const = 0;               // minus the position of TrackBarMVol
  virtual TMIDIChannel Channel() const = 0;               // FChannel
  virtual int ChInstr() const = 0;                        // iChInstr
  virtual std::shared_ptr<IMWMIDIOut> MidiOut() = 0;      // FMidiOut; empty when none is open
  virtual void StatusCh(int channel) = 0;
  virtual void EnterNote(int noteNr) = 0;  // NoteNr := noteNr, then EnterNotes
  virtual void KeybPlayingNoteOn(const TMidiInTexts& texts) = 0;
  virtual void KeybPlayingNoteOff(const TMidiInTexts& texts) = 0;
  virtual void PitchChange(int data1, int data2) = 0;
  virtual void ModChange(int data1, int data2) = 0;
};

std::string HexByte(std::uint8_t value);

class TMidiInHandler {
 public:
  explicit TMidiInHandler(IMidiInTarget& target) : target_(target) {}

  // One message after the other: the lock makes each complete before the next starts.
  void DoMidiInData(int aDeviceIndex, std::uint8_t aStatus, std::uint8_t aData1, std::uint8_t aData2);
  // System-exclusive input is accepted and dropped.
  void DoSysExData(int /*aDeviceIndex*/, const std::vector<std::uint8_t>& /*data*/) {}

  TMidiInTexts Texts() const;

 private:
  void NoteOn(std::uint8_t key, std::uint8_t velocity);

  IMidiInTarget& target_;
  mutable std::mutex FCriticalSection;
  TMidiInTexts texts_;
};

}  // namespace qv
