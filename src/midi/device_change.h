#pragma once
// What a new MIDI output device gets before it plays: no note left sounding, and every channel its
// own program (not the program of the channel on show).
#include "midi/midi_out.h"
#include "song/song_types.h"

namespace qv {

void ApplyChannelProgramsToNewDevice(IMWMIDIOut& out, const TChannelSettings& channels);

// Every channel's controllers reset, then its program, modulation, pan and volume: what a
// loaded song sends before it plays.
void SendChannelSettings(IMWMIDIOut& out, const TChannelSettings& channels);

}  // namespace qv
