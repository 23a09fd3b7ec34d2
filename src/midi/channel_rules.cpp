/*
 * Turns channels, programs, typed keys and slider positions into captions and MIDI values by plain
 * arithmetic, without stored state. Positions are clamped before conversion, and vertical sliders
 * are negated because their top is the minimum.
 */
#include "midi/channel_rules.h"

#include <algorithm>

#include "song/note_names.h"

namespace qv {

std::string ChannelHint(TMIDIChannel channel, int program) {
  if (channel == 10) return "Percussion";
  if (program < 0 || program > 127) return {};
  return InstrArray()[program];
}

std::string ChannelCaption(TMIDIChannel channel, int program) {
  if (channel == 10) return "10 Percussion";
  const std::string name = ChannelHint(channel, program);
  return name.empty() ? std::to_string(channel) : std::to_string(channel) + " " + name;
}

int ChannelForKey(char32_t c) {
  if (c >= U'1' && c <= U'9') return int(c - U'0');
  if (c == U'0') return 10;
  static constexpr char32_t kLetters[] = U"qwerty";
  // The letter's index counts on from 11, so 't' at index 4 gives 15.
  for (int i = 0; i < 6; ++i)
    if (c == kLetters[i]) return 11 + i;
  return 0;
}

int ClampPos(int position, int min, int max) { return std::clamp(position, min, max); }
int VolumeFromPos(int position) { return -ClampPos(position, kMVolMin, kMVolMax); }
int PanFromPos(int position) { return ClampPos(position, kMPanMin, kMPanMax); }
int ModFromPos(int position) { return -ClampPos(position, kMModMin, kMModMax); }
// The top position gives 8192 + 8192 = 16384, one more than 14 bits hold, hence the limit.
int PitchFromPos(int position) { return std::min(16383, 8192 - ClampPos(position, kMPitchMin, kMPitchMax)); }
// Data 64 gives 0, the centre; 127 gives -8064.
int PitchPosFromData(int data2) { return 8192 - 128 * (data2 & 0x7F); }
int ModPosFromData(int data2) { return -128 * (data2 & 0x7F); }

}  // namespace qv
