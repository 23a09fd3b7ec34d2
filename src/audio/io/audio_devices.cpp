/*
 * Lists sound devices through RtAudio and keeps one shared answer to which API to use. The first
 * caller to need it launches the probe on its own thread and stores the future in probe; the name
 * and API getters all wait on that same result. AudioDevices bypasses the stored answer and asks
 * RtAudio directly. probeMutex guards the future, not the wait for it.
 */
#include "audio/io/audio_devices.h"

#include <chrono>
#include <future>
#include <mutex>

namespace qv {

std::vector<TAudioDevice> AudioDevices(RtAudio::Api api) {
  std::vector<TAudioDevice> devices;
  try {
    RtAudio audio(api);
    audio.showWarnings(false);
    const unsigned count = audio.getDeviceCount();
    for (unsigned id = 0; id < count; ++id) {
      const RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
      // Skipping leaves gaps: if id 1 is not probed, id 2 sits at index 1, so use the stored id,
      // not the position.
      if (!info.probed) continue;
      devices.push_back({id, info.name, info.outputChannels, info.inputChannels, info.isDefaultOutput,
                         info.isDefaultInput});
    }
  } catch (const std::exception&) {
    // A failure midway discards the partial list, so ProbePreferred moves on to the next API.
    devices.clear();
  }
  return devices;
}

namespace {

struct TProbe {
  RtAudio::Api api = RtAudio::UNSPECIFIED;
  std::vector<TAudioDevice> devices;
};

TProbe ProbePreferred() {
  std::vector<RtAudio::Api> compiled;
  RtAudio::getCompiledApi(compiled);
  for (RtAudio::Api api : {RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA, RtAudio::UNIX_JACK}) {
    bool has = false;
    for (RtAudio::Api c : compiled) has = has || c == api;
    if (!has) continue;
    if (std::vector<TAudioDevice> devices = AudioDevices(api); !devices.empty()) return {api, std::move(devices)};
  }
  return {};
}

// The preferred API and its devices, probed once a run: every probe opens connections to the
// sound server. A probe that found nothing is made again at the next call, for a server that
// starts later.
std::mutex probeMutex;
std::shared_future<TProbe> probe;

std::shared_future<TProbe> ProbeStarted() {  // with probeMutex held
  if (!probe.valid()) probe = std::async(std::launch::async, ProbePreferred).share();
  return probe;
}

TProbe Probed() {
  std::shared_future<TProbe> f;
  {
    std::lock_guard lock(probeMutex);
    f = ProbeStarted();
  }
  // Waiting happens outside the lock, so a slow probe does not block StartAudioDeviceProbe.
  TProbe result = f.get();
  if (result.api == RtAudio::UNSPECIFIED) {
    std::lock_guard lock(probeMutex);
    // Another caller may have replaced the probe meanwhile; the zero wait avoids blocking under
    // the lock on one still running, and a newer success is kept.
    const bool done = probe.valid() && probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (done && probe.get().api == RtAudio::UNSPECIFIED) probe = {};
  }
  return result;
}

std::vector<std::string> Names(bool output) {
  std::vector<std::string> names;
  for (const TAudioDevice& d : Probed().devices)
    if (output ? d.outputChannels > 0 : d.inputChannels > 0) names.push_back(d.name);
  return names;
}

}  // namespace

void StartAudioDeviceProbe() {
  std::lock_guard lock(probeMutex);
  ProbeStarted();
}

void ReprobeAudioDevices() {
  std::lock_guard lock(probeMutex);
  probe = {};
}

RtAudio::Api PreferredAudioApi() { return Probed().api; }

std::vector<std::string> AudioOutputNames() { return Names(true); }
std::vector<std::string> AudioInputNames() { return Names(false); }

}  // namespace qv
