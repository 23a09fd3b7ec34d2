#pragma once
// Audio output and input devices by name, over cubeb: an asynchronous client of the sound
// server (PulseAudio or PipeWire's PulseAudio server first, then JACK, then ALSA). The server
// asks and a stream's callback fills what it asks.
#include <memory>
#include <string>
#include <vector>

#include "soundserver/device_choice.h"

struct cubeb;

namespace qv {

struct TAudioDevice {
  std::string id;    // the backend's own name of the device (a PulseAudio sink or source)
  std::string name;  // the name the lists show and the properties file stores
  unsigned outputChannels = 0;
  unsigned inputChannels = 0;
  unsigned defaultRate = 0;
  unsigned minRate = 0, maxRate = 0;
  bool isDefaultOutput = false;
  bool isDefaultInput = false;
};

// Threads: any; no state
// The order the lists show: the server's default output first; then its default input, the
// other real inputs (microphones, line in) and last the monitors of outputs ("Monitor of ...").
// Otherwise the server's own order, which stays the same while the devices do.
std::vector<TAudioDevice> InListOrder(std::vector<TAudioDevice> devices);
// A source that hears an output of the server, not a microphone or line in.
bool IsMonitor(const TAudioDevice& device);
// Devices of one direction that the server describes alike ("Speakers" twice) are shown as
// "Speakers (<server's name>)", each of them: the name the lists show and the file keeps then
// stands for one device, whichever of them is the default.
std::vector<TAudioDevice> TellApart(std::vector<TAudioDevice> devices);

// Threads: any but GUI; they wait on the server (the engine switcher, the device listing)
// A new client of the sound server, null when no backend answers (or while a server that
// answered before is away: another backend would answer in its place). Each stream has one of its
// own, so its callbacks run on a thread of their own and a listing never waits for them.
std::shared_ptr<cubeb> ConnectAudio();
// The backend that answers ("pulse", "jack", "alsa"), empty when none does.
std::string AudioBackendName();
// Threads: any
// The backend of the run's first client, without asking a server; empty before it connected.
std::string FirstAudioBackend();

// Threads: any; never waits (the listing runs on device listing)
// Connects and lists on a thread of its own, so the window's start does not wait for the sound
// server; the first call that needs the lists waits for it.
void StartAudioDeviceProbe();
// A listing has ended since the start, with devices or without (a server that answers, or none
// at all); false while the first one waits for a server that does not answer. Never waits.
bool AudioListingAnswered();
// The lists are read again at the next call (the server also tells when a device comes or goes).
void ReprobeAudioDevices();
// The server went away or came back: the listing client is made anew at the next listing and
// the lists are read again.
void ReconnectAudioDevices();
// Threads: any but GUI; it waits on the server
// Every device, read afresh from the server (opening a device).
std::vector<TAudioDevice> AudioDevices();

// Threads: any; they wait for a listing under way at most a bound (250 ms, the first 1.5 s),
// then take the one before
// The name the latest listing shows for the device of that server's name (output or input);
// empty when it lists none such.
std::string ListedDeviceName(const std::string& id, bool output);

// The names from the latest listing.
std::vector<std::string> AudioOutputNames();
std::vector<std::string> AudioInputNames();
// The latest listing of one direction, each device with the server's name of it.
TDeviceListing AudioDeviceListing(bool output);

// Threads: any; no state
// The device of devices (of one direction) that wanted names: its listed name first, then a name
// it was or is shown by beside a device described alike; null when none does.
const TAudioDevice* DeviceNamed(const std::vector<TAudioDevice>& devices, const std::string& wanted, bool output);

}  // namespace qv
