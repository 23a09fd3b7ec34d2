#include "audio/io/audio_devices.h"

#include <atomic>
#include <memory>

namespace qv {

std::vector<TAudioDevice> AudioDevices(RtAudio::Api api) {
  std::vector<TAudioDevice> devices;
  try {
    RtAudio audio(api);
    audio.showWarnings(false);
    const unsigned count = audio.getDeviceCount();
    for (unsigned id = 0; id < count; ++id) {
      const RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
      if (!info.probed) continue;
      devices.push_back({id, info.name, info.outputChannels, info.inputChannels, info.isDefaultOutput,
                         info.isDefaultInput});
    }
  } catch (const std::exception&) {
    devices.clear();
  }
  return devices;
}

RtAudio::Api PreferredAudioApi() {
  // Found once a run: every probe opens a connection to the sound server. No API found is asked
  // again, for a server that starts later.
  static std::atomic<int> found{-1};
  if (const int api = found.load(); api >= 0) return static_cast<RtAudio::Api>(api);
  const RtAudio::Api api = ProbePreferredAudioApi();
  if (api != RtAudio::UNSPECIFIED) found.store(static_cast<int>(api));
  return api;
}

RtAudio::Api ProbePreferredAudioApi() {
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  for (RtAudio::Api api : {RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA, RtAudio::UNIX_JACK}) {
    bool has = false;
    for (RtAudio::Api c : compiled) has = has || c == api;
    if (has && !AudioDevices(api).empty()) return api;
  }
  return RtAudio::UNSPECIFIED;
}

namespace {

std::vector<std::string> Names(bool output) {
  std::vector<std::string> names;
  const RtAudio::Api api = PreferredAudioApi();
  if (api == RtAudio::UNSPECIFIED) return names;
  for (const TAudioDevice& d : AudioDevices(api))
    if (output ? d.outputChannels > 0 : d.inputChannels > 0) names.push_back(d.name);
  return names;
}

}  // namespace

std::vector<std::string> AudioOutputNames() { return Names(true); }
std::vector<std::string> AudioInputNames() { return Names(false); }

}  // namespace qv
