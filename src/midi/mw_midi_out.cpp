/*
 * Encodes output calls as MIDI bytes and keeps a set of sounding keys per channel. Channel sends
 * fold or clamp their values and pass through SendChannelMessage, which adds the channel, then
 * SendMessage, which validates the bytes and calls the port. The key set changes after a
 * successful send, so a throwing port leaves it as it was. That set is what SwitchActiveNotesOff
 * and the destructor use to silence the device. Raw bytes given straight to SendMessage do not
 * touch it.
 */
#include "midi/mw_midi_out.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Indexed by note % 12, so the order must start at C and rise by semitones.
constexpr std::array<const char*, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "B"};

// Data bytes that are not notes are held to 0..127, 14-bit values to 0..16383.
int DataByteOf(int value) { return std::clamp(value, 0, 127); }
// 16383 is the largest value two 7-bit data bytes can hold.
int DataWordOf(int value) { return std::clamp(value, 0, 16383); }

// Controller numbers raise an error instead of being clamped, because a clamped number would
// address a different controller.
void CheckControllerNum(int controllerNum) {
  if (controllerNum < 0 || controllerNum > 127)
    throw EMWMIDIError({EMidiError::ControllerNumber, controllerNum});
}

// Round half to even, as the pitch wheel position asks.
int NearestEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

// Must run before a channel is used as channel - 1, both in a status byte and as an index into
// FActiveNotes.
void CheckMIDIChannelNum(TMIDIChannel channel) {
  if (channel < 1 || channel > 16) throw EMWMIDIError({EMidiError::ChannelNumber, channel});
}

// Clamps to 0..255, so it also names numbers above the MIDI range. Note 61 gives 61 % 12 = 1 and
// 61 / 12 - 2 = 3, so "C#3"; note 0 is "C-2".
std::string MIDINoteToStr(int note) {
  const int n = std::clamp(note, 0, 255);
  return std::string(kNoteNames[n % HalftonesPerOctave]) + std::to_string(n / HalftonesPerOctave - 2);
}

// Moves by the fewest whole octaves, rounding the count up. For 140, (13 + 11) / 12 = 2 octaves
// gives 116; for -1, (1 + 11) / 12 = 1 octave gives 11. The pitch class is kept, which a clamp
// would lose.
int FoldMidiNote(int note) {
  // The wider type keeps -n and the additions from overflowing at the ends of int.
  long long n = note;
  if (n > 127) n -= HalftonesPerOctave * ((n - 127 + HalftonesPerOctave - 1) / HalftonesPerOctave);
  if (n < 0) n += HalftonesPerOctave * ((-n + HalftonesPerOctave - 1) / HalftonesPerOctave);
  return static_cast<int>(n);
}

// Channel messages are decided by the high four bits, system messages by the whole byte. A data
// byte counts as 1, so SendMessage tests for it separately.
std::size_t MidiMessageLength(std::uint8_t status) {
  if (status < 0x80) return 1;
  switch (status & MIDIChannelMsgMask) {
    case MIDIMsgProgramChange:
    case MIDIMsgChannelKeyPressure:
      return 2;
    case 0xF0:
      break;
    default:
      return 3;
  }
  switch (status) {
    case MIDIMsgSysEx:
      // Zero means that the length is open: the message runs until its end byte.
      return 0;
    case MIDIMsgMTCQtrFrame:
    case MIDIMsgSongSelect:
      return 2;
    case MIDIMsgSongPositionPtr:
      return 3;
    default:
      return 1;
  }
}

// A null port is refused here, so the other methods use port_ without testing it.
TMWMIDIOut::TMWMIDIOut(std::shared_ptr<IMidiPort> port) : port_(std::move(port)) {
  if (!port_) throw EMWMIDIError(TMidiError{EMidiError::NoPort});
}

// Standard exceptions are swallowed because one leaving a destructor would end the program. The
// first failure also ends the sweep, so later keys get no note-off.
TMWMIDIOut::~TMWMIDIOut() {
  // The device is still open here: its sounding notes end before the port goes.
  try {
    SwitchActiveNotesOff();
  } catch (const std::exception&) {
  }
}

TMIDINotes TMWMIDIOut::GetActiveNotes(TMIDIChannel channel) {
  CheckMIDIChannelNum(channel);
  TMIDINotes notes;
  // Each word is read atomically but the pair is not, so a send on another thread may show in one
  // half and not yet in the other.
  for (int w = 0; w < 2; ++w) notes.bits[w] = FActiveNotes[channel - 1][w].load();
  return notes;
}

std::string TMWMIDIOut::GetName() const { return port_->Name(); }

void TMWMIDIOut::SetRunningStatusEnabled(bool value) {
  // The remembered status is dropped before the setting changes, so the next message starts with
  // its own status byte.
  FMIDIStatus = MIDIInvalidStatus;
  FRunningStatusEnabled = value;
}

// System messages are excluded because running status exists for channel messages alone.
bool TMWMIDIOut::IsRunningStatus(TMIDIStatusByte status) const {
  return status == FMIDIStatus.load() && (status & MIDIChannelMsgMask) != 0xF0 &&
         FRunningStatusEnabled.load();
}

// Null or empty input is ignored without an error. A message that is too short raises one, such as
// 0x90 with a single data byte, while surplus bytes are dropped: 0xC0, 5, 99 goes out as 0xC0, 5.
void TMWMIDIOut::SendMessage(const std::uint8_t* data, std::size_t length) {
  if (!data || length == 0) return;
  const std::size_t own = MidiMessageLength(data[0]);
  const bool sysEx = own == 0;
  if (data[0] < 0x80 || (sysEx ? length < 2 || data[length - 1] != MIDIMsgEOX : length < own))
    throw EMWMIDIError(TMidiError{EMidiError::Message});
  // A device gets the message cut to its own length, and no data byte above 127.
  const std::size_t n = sysEx ? length : own;
  // For system-exclusive data the check stops before the closing 0xF7, which is itself above 127.
  // Bytes beyond the cut are not checked.
  for (std::size_t i = 1; i < (sysEx ? n - 1 : n); ++i)
    if (data[i] > MIDIDataMask) throw EMWMIDIError({EMidiError::DataByte, data[i]});
  // No status is ever recorded, so a running-status message never forms: every message goes out whole.
  if (IsRunningStatus(data[0]) && n > 1) {
    port_->Send(data + 1, n - 1);
    return;
  }
  port_->Send(data, n);
}

// The data must already lie in 0..127, since the casts would silently wrap a value such as 256 to
// 0. For two-byte messages the length leaves data2 out, so callers pass 0 for it.
void TMWMIDIOut::SendChannelMessage(TMIDIStatusByte msg, TMIDIChannel channel, int data1, int data2) {
  CheckMIDIChannelNum(channel);
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(msg | (channel - 1)),
                                 static_cast<std::uint8_t>(data1), static_cast<std::uint8_t>(data2)};
  SendMessage(bytes, MidiMessageLength(bytes[0]));
}

// Expects a checked channel and a folded key. The atomic OR keeps two threads marking keys in the
// same word from losing each other's bit.
void TMWMIDIOut::AddNote(TMIDIChannel channel, int key) {
  FActiveNotes[channel - 1][key >> 6].fetch_or(std::uint64_t{1} << (key & 63));
}

void TMWMIDIOut::RemoveNote(TMIDIChannel channel, int key) {
  FActiveNotes[channel - 1][key >> 6].fetch_and(~(std::uint64_t{1} << (key & 63)));
}

void TMWMIDIOut::ClearNotes(TMIDIChannel channel) {
  for (auto& word : FActiveNotes[channel - 1]) word = 0;
}

// The bit is cleared after the send, so if the port throws, the key stays marked and a later
// SwitchActiveNotesOff tries it again.
void TMWMIDIOut::SendNoteOff(TMIDIChannel channel, int key, int velocity) {
  const int note = FoldMidiNote(key);
  SendChannelMessage(MIDIMsgNoteOff, channel, note, DataByteOf(velocity));
  RemoveNote(channel, note);
}

// Marks the folded key, the one the device really plays: key 130 is sent and remembered as 118. A
// key is one bit, not a count, so a single note-off clears it after repeated note-ons.
void TMWMIDIOut::SendNoteOn(TMIDIChannel channel, int key, int velocity) {
  const int note = FoldMidiNote(key);
  SendChannelMessage(MIDIMsgNoteOn, channel, note, DataByteOf(velocity));
  AddNote(channel, note);
}

void TMWMIDIOut::SendPolyphonicKeyPressure(TMIDIChannel channel, int key, int value) {
  SendChannelMessage(MIDIMsgPolyKeyPressure, channel, FoldMidiNote(key), DataByteOf(value));
}

void TMWMIDIOut::SendControlChange(TMIDIChannel channel, int controllerNum, int value) {
  CheckControllerNum(controllerNum);
  SendChannelMessage(MIDIMsgControlChange, channel, controllerNum, DataByteOf(value));
}

// Sends the high seven bits first, then the low seven on the partner controller. Volume 10000
// becomes controller 7 with 78 and controller 39 with 16.
void TMWMIDIOut::SendControlChangeHR(TMIDIChannel channel, int controllerNum, int value) {
  CheckControllerNum(controllerNum);
  const int word = DataWordOf(value);
  SendChannelMessage(MIDIMsgControlChange, channel, controllerNum,
                     (word >> BitsPerMIDIDataByte) & MIDIDataMask);
  // Controllers from 20 up get the high part alone. Below 20 bit 5 is clear, so the OR equals
  // adding 32.
  if (controllerNum < 20)
    SendChannelMessage(MIDIMsgControlChange, channel, controllerNum | 0x20, word & MIDIDataMask);
}

void TMWMIDIOut::SendSwitchChange(TMIDIChannel channel, int controllerNum, bool value) {
  SendControlChange(channel, controllerNum, DataByte(value));
}

void TMWMIDIOut::SendProgramChange(TMIDIChannel channel, int program) {
  SendChannelMessage(MIDIMsgProgramChange, channel, DataByteOf(program), 0);
}

void TMWMIDIOut::SendChannelPressure(TMIDIChannel channel, int value) {
  SendChannelMessage(MIDIMsgChannelKeyPressure, channel, DataByteOf(value), 0);
}

void TMWMIDIOut::SendPitchWheelChange(TMIDIChannel channel, int value) {
  const int word = DataWordOf(value);
  // The wheel takes its low byte first, the reverse of the controller pairs above; 8192 is sent as
  // 0, 64.
  SendChannelMessage(MIDIMsgPitchWheelChange, channel, word & MIDIDataMask, word >> BitsPerMIDIDataByte);
}

void TMWMIDIOut::SendPitchWheelPos(TMIDIChannel channel, float value) {
  // NaN is treated as centre, because clamp would let it through and its conversion to int is
  // undefined.
  const double pos = std::isnan(value) ? 0.0 : std::clamp(static_cast<double>(value), -1.0, 1.0);
  // The two halves differ in size: -1 gives -8192 and so 0, while +1 gives 8191 and so 16383. One
  // factor for both would miss an end. At 0.5 the product 4095.5 rounds to 4096.
  const int scaled = NearestEven(pos < 0 ? pos * 8192.0 : pos * 8191.0);
  SendPitchWheelChange(channel, scaled + MIDIPitchWheelCenter);
}

void TMWMIDIOut::SelectProgram(TMIDIChannel channel, int bankNum, int programNum) {
  // The bank must go first, since a device applies it at the next program change. Bank 129 is sent
  // as 1, 1.
  SendControlChangeHR(channel, MIDICCBankSelect, bankNum);
  SendProgramChange(channel, programNum);
}

// The key set is left alone, so SwitchActiveNotesOff still sends note-offs for the marked keys.
void TMWMIDIOut::SwitchAllSoundOff(TMIDIChannel channel) {
  SendChannelMessage(MIDIMsgControlChange, channel, MIDICCAllSoundOff, 0);
}

void TMWMIDIOut::ResetAllControllers(TMIDIChannel channel) {
  SendChannelMessage(MIDIMsgControlChange, channel, MIDICCResetAllControllers, 0);
}

void TMWMIDIOut::SwitchLocalControl(TMIDIChannel channel, bool value) {
  SendSwitchChange(channel, MIDICCLocalControl, value);
}

// Used for controllers 123..127, each of which also ends the channel's notes, so the key set is
// emptied to match. The send comes first and has checked the channel by the time ClearNotes
// indexes with it.
void TMWMIDIOut::SendModeMessage(TMIDIChannel channel, int controller, int value) {
  SendChannelMessage(MIDIMsgControlChange, channel, controller, value);
  ClearNotes(channel);
}

void TMWMIDIOut::SwitchAllNotesOff(TMIDIChannel channel) { SendModeMessage(channel, MIDICCAllNotesOff, 0); }
void TMWMIDIOut::SwitchOmniModeOff(TMIDIChannel channel) { SendModeMessage(channel, MIDICCOmniModeOff, 0); }
void TMWMIDIOut::SwitchOmniModeOn(TMIDIChannel channel) { SendModeMessage(channel, MIDICCOmniModeOn, 0); }
void TMWMIDIOut::SwitchPolyModeOn(TMIDIChannel channel) { SendModeMessage(channel, MIDICCPolyModeOn, 0); }

void TMWMIDIOut::SwitchMonoModeOn(TMIDIChannel channel, int channelCount) {
  // The count is cut to eight bits and then clamped: 200 becomes 127, while 256 becomes 0.
  SendModeMessage(channel, MIDICCMonoModeOn, DataByteOf(channelCount & 0xFF));
}

void TMWMIDIOut::SendSingleNoteTuningChange(int targetDeviceID, int tuningProgramNum,
                                            const std::vector<TSingleNoteTuningData>& tuningData) {
  // The entry count is one data byte: more than 127 entries go out as several messages.
  std::size_t first = 0;
  // The body runs at least once, so an empty list still sends one message with a count of 0. With
  // 200 entries the messages carry 127 and 73.
  do {
    const std::size_t n = std::min<std::size_t>(127, tuningData.size() - first);
    std::vector<std::uint8_t> msg = {MIDIMsgSysEx,
                                     0x7F,
                                     static_cast<std::uint8_t>(DataByteOf(targetDeviceID)),
                                     0x08,
                                     0x02,
                                     static_cast<std::uint8_t>(DataByteOf(tuningProgramNum)),
                                     static_cast<std::uint8_t>(n)};
    for (std::size_t i = first; i < first + n; ++i) {
      // Masking keeps each byte within what SendMessage accepts; otherwise one bad entry would
      // raise an error for the whole batch.
      msg.push_back(static_cast<std::uint8_t>(tuningData[i].Key & MIDIDataMask));
      for (auto f : tuningData[i].Frequency) msg.push_back(static_cast<std::uint8_t>(f & MIDIDataMask));
    }
    msg.push_back(MIDIMsgEOX);
    SendMessage(msg.data(), msg.size());
    first += n;
  } while (first < tuningData.size());
}

// The key is not folded: 130 answers false even while SendNoteOn(130) sounds as 118. An
// out-of-range key returns before the channel is checked, so it never raises an error.
bool TMWMIDIOut::NoteIsOn(TMIDIChannel channel, int key) {
  if (key < 0 || key > 127) return false;
  CheckMIDIChannelNum(channel);
  return (FActiveNotes[channel - 1][key >> 6].load() >> (key & 63)) & 1u;
}

void TMWMIDIOut::SwitchActiveNotesOff(TMIDIChannel channel) {
  CheckMIDIChannelNum(channel);
  for (int w = 0; w < 2; ++w) {
    // Works on a copy, because SendNoteOff clears bits in the live word during the loop. A key
    // marked by another thread after this load is not switched off here.
    std::uint64_t word = FActiveNotes[channel - 1][w].load();
    // Stops once no set bits remain. Bit 36 of word 1 is key 1 * 64 + 36 = 100.
    for (int bit = 0; word != 0; ++bit, word >>= 1)
      if (word & 1u) SendNoteOff(channel, w * 64 + bit, 127);
  }
}

// Each channel sends note-offs just for its marked keys, so an idle output sends nothing. An
// exception from the port stops the sweep and leaves the remaining keys marked.
void TMWMIDIOut::SwitchActiveNotesOff() {
  for (TMIDIChannel channel = 1; channel <= 16; ++channel) SwitchActiveNotesOff(channel);
}

}  // namespace qv
