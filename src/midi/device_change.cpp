#include "midi/device_change.h"

namespace qv {

void ApplyChannelProgramsToNewDevice(IMWMIDIOut& out, const TChannelSettings& channels) {
  for (TMIDIChannel channel = 1; channel <= static_cast<int>(channels.size()); ++channel) {
    out.SwitchAllNotesOff(channel);
    out.SendProgramChange(channel, channels[channel - 1].Instr);
  }
}

}  // namespace qv
