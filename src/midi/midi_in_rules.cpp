/*
 * Decides what a received short message should cause, without doing any of it: PlanMidiIn reads
 * the bytes and the window's modes and returns a plan for the caller to carry out.
 */
#include "midi/midi_in_rules.h"

#include "midi/channel_rules.h"

namespace qv {

std::string HexByte(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

TMidiInText MidiInText(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  TMidiInText t{HexByte(status), HexByte(data1), HexByte(data2), {}};
  t.sData1Data2 = t.sData1 + " " + t.sData2;
  return t;
}

TMidiInPlan PlanMidiIn(std::uint8_t status, std::uint8_t /*data1*/, std::uint8_t data2,
                       const TMidiInModes& modes) {
  TMidiInPlan p;
  if (status == 0xFE || modes.WillCloseApp) {
    p.Drop = true;
    return p;
  }
  const bool noteOn = (status & 0xF0) == 0x90;
  if (noteOn && modes.ChSelect) {
    const int ch = (status & 0x0F) + 1;
    // SelectChannel stays 0 when the panel is already there. Status 0x93 gives 3 + 1 = channel 4.
    if (ch != modes.PanelChannel) p.SelectChannel = ch;
  }
  if (noteOn) {
    if (modes.KeyVelocity) {
      // The incoming velocity, 0 included, then the release below.
      p.ProgramChange = true;
      p.NoteOn = true;
      p.Velocity = data2 & 0x7F;
      p.EnterAndLight = true;
    } else if (data2 != 0) {
      p.NoteOn = true;
      // Without key velocity the played strength is ignored and the volume slider sets it.
      p.Velocity = VolumeFromPos(modes.VolumePos);
      p.EnterAndLight = true;
    }
    p.NoteOff = data2 == 0;
  } else if (status == 0xE0) {
    p.Pitch = true;
    // Only the high data byte moves the slider; data1 has no influence.
    p.SliderPos = PitchPosFromData(data2);
  } else if (status == 0xB0) {
    p.Mod = true;
    p.SliderPos = ModPosFromData(data2);
  }
  return p;
}

}  // namespace qv
