/*
 * Walks the channels in order and sends each its stored settings through the given output, either
 * the program alone after silencing notes or the full set after a controller reset.
 */
#include "midi/device_change.h"

namespace qv {

void ApplyChannelProgramsToNewDevice(IMWMIDIOut& out, const TChannelSettings& channels) {
  for (TMIDIChannel channel = 1; channel <= static_cast<int>(channels.size()); ++channel) {
    out.SwitchAllNotesOff(channel);
    out.SendProgramChange(channel, channels[channel - 1].Instr);
  }
}

void SendChannelSettings(IMWMIDIOut& out, const TChannelSettings& channels) {
  for (TMIDIChannel ch = 1; ch <= static_cast<int>(channels.size()); ++ch) {
    const TChannel& c = channels[ch - 1];
    // Comes first, since a later reset would undo the modulation sent below.
    out.ResetAllControllers(ch);
    // Channel 10 gets its own program, not channel 9's.
    out.SendProgramChange(ch, c.Instr);
    out.SendModulationWheelChangeHR(ch, c.Mod);
    out.SendPanChange(ch, c.Pan);
    out.SendChannelVolumeChange(ch, c.Vol);
  }
}

}  // namespace qv
