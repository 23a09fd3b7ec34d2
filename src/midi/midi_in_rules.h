#pragma once
// What the main window does with one received short MIDI message.
#include <cstdint>
#include <string>

namespace qv {

// The last received message as text: each byte as two upper-case hex digits.
struct TMidiInText {
  std::string sStatus, sData1, sData2, sData1Data2;  // "90", "3C", "00", "3C 00"
};
std::string HexByte(std::uint8_t b);
TMidiInText MidiInText(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

struct TMidiInModes {
  bool ChSelect = false;     // SpBtnChSelect down: a note-on picks its own channel
  bool KeyVelocity = false;  // SpBtnVelocity down: the incoming velocity is passed on
  int PanelChannel = 1;      // the channel whose button is down
  int VolumePos = -126;      // TrackBarMVol
  bool WillCloseApp = false;
};

struct TMidiInPlan {
  bool Drop = false;           // nothing at all happens, not even the texts
  int SelectChannel = 0;       // 1..16: switch the panel to this channel first
  bool ProgramChange = false;  // key velocity: the current program before the note
  bool NoteOn = false;
  int Velocity = 0;
  bool EnterAndLight = false;  // note entry and the key display of a note-on
  bool NoteOff = false;        // velocity 0: note-off with velocity 0 and the key restored
  bool Pitch = false;          // pitch slider to PitchPos
  bool Mod = false;            // modulation slider to ModPos
  int SliderPos = 0;
};

// Active sensing and everything once the program closes are dropped; note-off messages,
// controllers and bends of channels 2..16 change only the texts.
TMidiInPlan PlanMidiIn(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                       const TMidiInModes& modes);

}  // namespace qv
