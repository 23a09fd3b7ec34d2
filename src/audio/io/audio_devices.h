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

// The first API that lists a device; UNSPECIFIED when none does. Found once a run, with its
// device lists (while none is found, every call asks again).
RtAudio::Api PreferredAudioApi();
// Starts that probe on a thread of its own, so the window's start does not wait for the sound
// server; the first call that needs its answer waits for it.
void StartAudioDeviceProbe();
// Drops the run's probe: the next call probes again (a device added since).
void ReprobeAudioDevices();
std::vector<TAudioDevice> AudioDevices(RtAudio::Api api);  // probed afresh: opening a device

// The names from the run's probe.
std::vector<std::string> AudioOutputNames();
std::vector<std::string> AudioInputNames();

}  // namespace qv
