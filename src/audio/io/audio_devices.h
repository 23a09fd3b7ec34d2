#pragma once
// Audio output and input devices by name, over RtAudio: PulseAudio (or PipeWire's PulseAudio
// server) first, then ALSA, then JACK.
#include <rtaudio/RtAudio.h>

#include <string>
#include <vector>

namespace qv {

struct TAudioDevice {
  unsigned id = 0;  // RtAudio's device id for the chosen API
  std::string name;
  unsigned outputChannels = 0;
  unsigned inputChannels = 0;
  bool isDefaultOutput = false;
  bool isDefaultInput = false;
};

// The first API that lists a device; UNSPECIFIED when none does. Found once a run (while none
// is found, every call asks again).
RtAudio::Api PreferredAudioApi();
RtAudio::Api ProbePreferredAudioApi();  // the same, asked of every API afresh
std::vector<TAudioDevice> AudioDevices(RtAudio::Api api);

std::vector<std::string> AudioOutputNames();
std::vector<std::string> AudioInputNames();

}  // namespace qv
