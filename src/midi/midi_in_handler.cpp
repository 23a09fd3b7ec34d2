/*
 * Turns one short MIDI message into calls on the target: it records the bytes as text, may switch
 * the channel, then echoes a note or forwards a pitch or modulation change. The lock is held
 * throughout, so Texts never returns a half-updated set.
 */
#include "midi/midi_in_handler.h"

namespace qv {

std::string HexByte(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 15]};
}

TMidiInTexts TMidiInHandler::Texts() const {
  std::lock_guard lock(FCriticalSection);
  return texts_;
}

void TMidiInHandler::DoMidiInData(int /*aDeviceIndex*/, std::uint8_t aStatus, std::uint8_t aData1,
                                  std::uint8_t aData2) {
  if (aStatus == MIDIMsgActiveSensing || target_.WillCloseApp()) return;
  std::lock_guard lock(FCriticalSection);
  texts_.sStatus = HexByte(aStatus);
  const bool noteOn = (aStatus & MIDIChannelMsgMask) == MIDIMsgNoteOn;
  if (noteOn && target_.ChSelectDown()) {
    const int n = (aStatus & 0x0F) + 1;
    // Comes before NoteOn, which asks for the channel afresh, so the selecting note already sounds
    // on the new channel.
    if (!target_.ChannelButtonDown(n)) target_.StatusCh(n);
  }
  texts_.sData1 = HexByte(aData1);
  texts_.sData2 = HexByte(aData2);
  texts_.sData1Data2 = texts_.sData1 + " " + texts_.sData2;
  if (noteOn)
    NoteOn(aData1, aData2);
  else if (aStatus == MIDIMsgPitchWheelChange)
    target_.PitchChange(aData1, aData2);
  else if (aStatus == MIDIMsgControlChange)
    target_.ModChange(aData1, aData2);
}

void TMidiInHandler::NoteOn(std::uint8_t key, std::uint8_t velocity) {
  // Holding the shared pointer keeps this output alive until the note is fully sent.
  const auto out = target_.MidiOut();
  const TMIDIChannel channel = target_.Channel();
  if (target_.KeyVelocityDown()) {
    if (out) {
      out->SendProgramChange(channel, target_.ChInstr());
      out->SendNoteOn(channel, key, velocity);
    }
    target_.EnterNote(key);
    target_.KeybPlayingNoteOn(texts_);
  } else if (velocity != 0) {
    if (out) out->SendNoteOn(channel, key, target_.KeyboardVelocity());
    target_.EnterNote(key);
    target_.KeybPlayingNoteOn(texts_);
  }
  // Velocity 0 is a release in both modes; with key velocity down it follows the note-on sent
  // above.
  if (velocity == 0) {
    if (out) out->SendNoteOff(channel, key, 0);
    target_.KeybPlayingNoteOff(texts_);
  }
}

}  // namespace qv
