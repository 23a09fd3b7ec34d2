/*
 * Gives the MIDI code its vocabulary: byte and word types, status bytes, controller numbers, masks
 * and a 128-key bit set. The constants are plain integers meant to be combined, with a channel
 * joined to a status by OR and a 14-bit value split by shift and mask. The aliases do not enforce
 * their ranges, so the code that fills them must clamp or check first.
 */
#pragma once
// MIDI 1.0 value types and named constants shared by the MIDI code and its callers.
#include <array>
#include <cstdint>

namespace qv {

using TMIDIDataByte = std::uint8_t;    // 0..127
using TMIDIDataWord = std::uint16_t;   // 0..16383
using TMIDIStatusByte = std::uint8_t;  // 128..255

// One bit per key, set while the key sounds.
struct TMIDINotes {
  // Key k lives in word k / 64 at bit k % 64: key 60 is bit 60 of word 0, and key 100 is bit 36 of
  // word 1.
  std::array<std::uint64_t, 2> bits{};
  // The range test must come first, because it stops a key such as -1 or 128 from indexing outside
  // the two words.
  bool Contains(int key) const { return key >= 0 && key < 128 && (bits[key >> 6] >> (key & 63)) & 1u; }
  bool Empty() const { return bits[0] == 0 && bits[1] == 0; }
  friend bool operator==(const TMIDINotes&, const TMIDINotes&) = default;
};

// One entry of a single-note tuning change: the key, then three frequency data bytes.
struct TSingleNoteTuningData {
  // TMWMIDIOut masks the key and the frequency bytes to seven bits when sending, so a value of
  // 0x80 would go out as 0.
  TMIDIDataByte Key = 0;
  std::array<TMIDIDataByte, 3> Frequency{};
};

// Unscoped, so the values convert to int as 0 for left and 1 for right.
enum TStereoChannel { scLeft, scRight };

// From here to 0xE0 the low four bits are free for the channel, counted from 0: note-on for
// channel 10 is 0x90 | 9 = 0x99.
inline constexpr TMIDIStatusByte MIDIMsgNoteOff = 0x80;
inline constexpr TMIDIStatusByte MIDIMsgNoteOn = 0x90;
inline constexpr TMIDIStatusByte MIDIMsgPolyKeyPressure = 0xA0;
inline constexpr TMIDIStatusByte MIDIMsgControlChange = 0xB0;
inline constexpr TMIDIStatusByte MIDIMsgProgramChange = 0xC0;
// This and the next name share 0xD0, so they cannot both be case labels in one switch.
inline constexpr TMIDIStatusByte MIDIMsgChannelKeyPressure = 0xD0;
inline constexpr TMIDIStatusByte MIDIMsgAftertouch = 0xD0;
inline constexpr TMIDIStatusByte MIDIMsgPitchWheelChange = 0xE0;
// From 0xF0 up the low four bits select the message instead of a channel, so no channel may be
// joined to these values.
inline constexpr TMIDIStatusByte MIDIMsgSysEx = 0xF0;
inline constexpr TMIDIStatusByte MIDIMsgMTCQtrFrame = 0xF1;
inline constexpr TMIDIStatusByte MIDIMsgSongPositionPtr = 0xF2;
inline constexpr TMIDIStatusByte MIDIMsgSongSelect = 0xF3;
inline constexpr TMIDIStatusByte MIDIMsgTuneRequest = 0xF6;
// Ends a system-exclusive message; TMWMIDIOut::SendMessage rejects one whose last byte is anything
// else.
inline constexpr TMIDIStatusByte MIDIMsgEOX = 0xF7;
// The values from here on are real-time messages of a single byte, with no data after them.
inline constexpr TMIDIStatusByte MIDIMsgTimingClock = 0xF8;
inline constexpr TMIDIStatusByte MIDIMsgStartSequence = 0xFA;
inline constexpr TMIDIStatusByte MIDIMsgContinueSequence = 0xFB;
inline constexpr TMIDIStatusByte MIDIMsgStopSequence = 0xFC;
inline constexpr TMIDIStatusByte MIDIMsgActiveSensing = 0xFE;
inline constexpr TMIDIStatusByte MIDIMsgSystemReset = 0xFF;

// Controllers 0..31 carry the high seven bits of a value, and the same number plus 32 carries the
// low seven.
inline constexpr TMIDIDataByte MIDICCBankSelect = 0;
inline constexpr TMIDIDataByte MIDICCModulationWheel = 1;
inline constexpr TMIDIDataByte MIDICCBreathControl = 2;
inline constexpr TMIDIDataByte MIDICCFootController = 4;
inline constexpr TMIDIDataByte MIDICCPortamentoTime = 5;
inline constexpr TMIDIDataByte MIDICCDataEntry = 6;
// Two names for controller 7; as case labels in one switch they would collide.
inline constexpr TMIDIDataByte MIDICCChannelVolume = 7;
inline constexpr TMIDIDataByte MIDICCMainVolume = 7;
inline constexpr TMIDIDataByte MIDICCBalance = 8;
inline constexpr TMIDIDataByte MIDICCPan = 10;
inline constexpr TMIDIDataByte MIDICCExpression = 11;
inline constexpr TMIDIDataByte MIDICCEffectControl = 12;
inline constexpr TMIDIDataByte MIDICCEffectControl2 = 13;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose1 = 16;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose2 = 17;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose3 = 18;
// The highest controller here with a low-byte partner. SendControlChangeHR relies on this bound:
// it sends the second message just for numbers below 20.
inline constexpr TMIDIDataByte MIDICCGeneralPurpose4 = 19;
// Derived from the high-byte number so the pairs cannot drift apart: volume 7 gives 39, and
// expression 11 gives 43.
inline constexpr TMIDIDataByte MIDICCBankSelectLSB = MIDICCBankSelect + 32;
inline constexpr TMIDIDataByte MIDICCModulationWheelLSB = MIDICCModulationWheel + 32;
inline constexpr TMIDIDataByte MIDICCBreathControlLSB = MIDICCBreathControl + 32;
inline constexpr TMIDIDataByte MIDICCFootControllerLSB = MIDICCFootController + 32;
inline constexpr TMIDIDataByte MIDICCPortamentoTimeLSB = MIDICCPortamentoTime + 32;
inline constexpr TMIDIDataByte MIDICCDataEntryLSB = MIDICCDataEntry + 32;
inline constexpr TMIDIDataByte MIDICCChannelVolumeLSB = MIDICCChannelVolume + 32;
inline constexpr TMIDIDataByte MIDICCMainVolumeLSB = MIDICCMainVolume + 32;
inline constexpr TMIDIDataByte MIDICCBalanceLSB = MIDICCBalance + 32;
inline constexpr TMIDIDataByte MIDICCPanLSB = MIDICCPan + 32;
inline constexpr TMIDIDataByte MIDICCExpressionLSB = MIDICCExpression + 32;
inline constexpr TMIDIDataByte MIDICCEffectControlLSB = MIDICCEffectControl + 32;
inline constexpr TMIDIDataByte MIDICCEffectControl2LSB = MIDICCEffectControl2 + 32;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose1LSB = MIDICCGeneralPurpose1 + 32;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose2LSB = MIDICCGeneralPurpose2 + 32;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose3LSB = MIDICCGeneralPurpose3 + 32;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose4LSB = MIDICCGeneralPurpose4 + 32;
// Controllers 64..69 act as switches. Receivers read 0..63 as off and 64..127 as on, and DataByte
// below gives the two ends of that range.
inline constexpr TMIDIDataByte MIDICCSustain = 64;
inline constexpr TMIDIDataByte MIDICCPortamento = 65;
inline constexpr TMIDIDataByte MIDICCSustenuto = 66;
inline constexpr TMIDIDataByte MIDICCSoftPedal = 67;
inline constexpr TMIDIDataByte MIDICCLegato = 68;
inline constexpr TMIDIDataByte MIDICCHold2 = 69;
inline constexpr TMIDIDataByte MIDICCSound1 = 70;
inline constexpr TMIDIDataByte MIDICCSound2 = 71;
inline constexpr TMIDIDataByte MIDICCSound3 = 72;
inline constexpr TMIDIDataByte MIDICCSound4 = 73;
inline constexpr TMIDIDataByte MIDICCSound5 = 74;
inline constexpr TMIDIDataByte MIDICCSound6 = 75;
inline constexpr TMIDIDataByte MIDICCSound7 = 76;
inline constexpr TMIDIDataByte MIDICCSound8 = 77;
inline constexpr TMIDIDataByte MIDICCSound9 = 78;
inline constexpr TMIDIDataByte MIDICCSound10 = 79;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose5 = 80;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose6 = 81;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose7 = 82;
inline constexpr TMIDIDataByte MIDICCGeneralPurpose8 = 83;
inline constexpr TMIDIDataByte MIDICCPortamentoControl = 84;
inline constexpr TMIDIDataByte MIDICCReverbSendLevel = 91;
inline constexpr TMIDIDataByte MIDICCEffects2Depth = 92;
inline constexpr TMIDIDataByte MIDICCTremoloDepth = 92;
inline constexpr TMIDIDataByte MIDICCChorusSendLevel = 93;
inline constexpr TMIDIDataByte MIDICCEffects4Depth = 94;
inline constexpr TMIDIDataByte MIDICCCelesteDepth = 94;
inline constexpr TMIDIDataByte MIDICCEffects5Depth = 95;
inline constexpr TMIDIDataByte MIDICCPhaserDepth = 95;
// Increment and decrement, like data entry, act on the parameter last selected through controllers
// 98..101.
inline constexpr TMIDIDataByte MIDICCDataEntryInc = 96;
inline constexpr TMIDIDataByte MIDICCDataEntryDec = 97;
inline constexpr TMIDIDataByte MIDICCNonRegParamNumLSB = 98;
inline constexpr TMIDIDataByte MIDICCNonRegParamNumMSB = 99;
inline constexpr TMIDIDataByte MIDICCRegParamNumLSB = 100;
inline constexpr TMIDIDataByte MIDICCRegParamNumMSB = 101;
// Numbers 120..127 are channel mode messages, not ordinary controllers; those from 123 up also end
// the channel's notes, which is why TMWMIDIOut clears its key set after sending them.
inline constexpr TMIDIDataByte MIDICCAllSoundOff = 120;
inline constexpr TMIDIDataByte MIDICCResetAllControllers = 121;
inline constexpr TMIDIDataByte MIDICCLocalControl = 122;
inline constexpr TMIDIDataByte MIDICCAllNotesOff = 123;
inline constexpr TMIDIDataByte MIDICCOmniModeOff = 124;
inline constexpr TMIDIDataByte MIDICCOmniModeOn = 125;
inline constexpr TMIDIDataByte MIDICCMonoModeOn = 126;
inline constexpr TMIDIDataByte MIDICCPolyModeOn = 127;

// Keeps the low seven bits, since a set top bit would mark the byte as a status.
inline constexpr std::uint8_t MIDIDataMask = 0x7F;
inline constexpr std::uint16_t MIDIDataWordMask = 0x3FFF;
// Strips the channel: 0x93 & 0xF0 = 0x90. Each system status gives 0xF0 and needs a second look at
// the full byte.
inline constexpr std::uint8_t MIDIChannelMsgMask = 0xF0;
inline constexpr TMIDIStatusByte MIDIInvalidStatus = 0;
inline constexpr int BitsPerMIDIDataByte = 7;
inline constexpr int BitsPerMIDIDataWord = 14;
// 0x2000 is 8192, the middle of 0..16383, which splits into a low byte of 0 and a high byte of 64.
inline constexpr std::int16_t MIDIPitchWheelCenter = 0x2000;
inline constexpr int HalftonesPerOctave = 12;
inline constexpr TMIDIDataByte DataByte(bool on) { return on ? 127 : 0; }

}  // namespace qv
