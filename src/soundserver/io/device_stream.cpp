#include "soundserver/io/device_stream.h"

#include <cubeb/cubeb.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "soundserver/io/audio_devices.h"
#include "soundserver/io/jack_guard.h"

namespace qv {

namespace {

// Every stream object that has opened, for the JACK server's loss.
std::mutex streamsMutex;
std::set<TDeviceStream*>& streams = *new std::set<TDeviceStream*>;  // under streamsMutex

bool OnJack(const std::shared_ptr<cubeb>& c) { return c && std::strcmp(cubeb_get_backend_id(c.get()), "jack") == 0; }

// The sound library's JACK calls run under the process's JACK guard (jack_guard.h).
void GuardOnJack(std::optional<TJackGuard>& guard, const std::shared_ptr<cubeb>& c) {
  if (OnJack(c)) guard.emplace();
}

}  // namespace

void ReleaseJackStreams() {
  std::lock_guard lock(streamsMutex);
  for (TDeviceStream* s : streams) s->LetGoOfLostServer();
}

void TDeviceStream::LetGoOfLostServer() {
  std::lock_guard lock(control_);
  const EStreamLife life = life_.Now();
  if (!releaseAtPause_ || life == EStreamLife::Closed || life == EStreamLife::Released) return;
  Hold();
  Release();
  // Paused as far as the owner knows: its next start makes a client on the server then there.
  Become(EStreamLife::Released);
  failed_.store(true, std::memory_order_relaxed);
}

TDeviceStream::~TDeviceStream() {
  {
    std::lock_guard lock(streamsMutex);
    streams.erase(this);
  }
  Close();
}

TStreamError TDeviceStream::Find(EDirection direction, const std::string& device, TAudioDevice& chosen) {
  const bool output = direction == EDirection::Output;
  const std::vector<TAudioDevice> devices = AudioDevices();
  const auto offers = [output](const TAudioDevice& d) { return (output ? d.outputChannels : d.inputChannels) > 0; };
  // A device shown as "Speakers (<id>)" while another was described alike is found by that name
  // after the other has gone, and the other way round.
  const TAudioDevice* found = device.empty() ? nullptr : DeviceNamed(devices, device, output);
  if (device.empty())
    for (const TAudioDevice& d : devices)
      if (!found && offers(d) && (output ? d.isDefaultOutput : d.isDefaultInput)) found = &d;
  if (!found && device.empty())
    for (const TAudioDevice& d : devices)
      if (!found && offers(d)) found = &d;
  if (!found) {
    return {devices.empty() && output ? EStreamError::NoOutputDevice : EStreamError::NotFound, output, device};
  }
  chosen = *found;
  return {};
}

TStreamError TDeviceStream::Open(EDirection direction, const std::string& device, unsigned rate,
                                 unsigned& channels, unsigned latencyFrames, TCallback callback, void* user,
                                 const char* streamName, std::string& deviceName) {
  TAudioDevice chosen;
  if (TStreamError error = Find(direction, device, chosen)) return error;
  return Open(direction, chosen, rate, channels, latencyFrames, callback, user, streamName, deviceName);
}

TStreamError TDeviceStream::Open(EDirection direction, const TAudioDevice& device, unsigned rate,
                                 unsigned& channels, unsigned latencyFrames, TCallback callback, void* user,
                                 const char* streamName, std::string& deviceName) {
  Close();
  {
    std::lock_guard lock(streamsMutex);
    streams.insert(this);
  }
  std::lock_guard lock(control_);
  const bool output = direction == EDirection::Output;
  const unsigned asked = std::clamp(channels, 1u, 2u);
  const unsigned offered = output ? device.outputChannels : device.inputChannels;
  const unsigned opened = offered == 0 ? asked : std::min(asked, offered);  // 0: the backend does not say
  callerChannels_ = output ? asked : opened;
  deviceChannels_ = opened;
  channels = callerChannels_;
  // Room for the largest request a server makes in one call (after a stall it asks for its
  // whole buffer); a larger one is filled in pieces.
  mixFrames_ = opened < callerChannels_ ? std::max(latencyFrames * 4, 8192u) : 0;
  mix_.assign(static_cast<std::size_t>(mixFrames_) * callerChannels_, 0.0f);

  direction_ = direction;
  device_ = device;
  rate_ = rate;
  latencyFrames_ = latencyFrames;
  streamName_ = streamName ? streamName : "";
  callback_ = callback;
  user_ = user;
  failed_ = false;
  if (TStreamError error = Connect()) return error;
  // On JACK the sound library's client runs its process callback every cycle while it lives,
  // a stopped stream's too: a paused stream lets its client go and the next start makes one anew.
  releaseAtPause_ = OnJack(context_);
  deviceName = device.name;
  return {};
}

TStreamError TDeviceStream::Connect() {
  const bool output = direction_ == EDirection::Output;
  const unsigned opened = deviceChannels_;
  context_ = ConnectAudio();
  const auto failed = [&](EStreamError code) { return TStreamError{code, output, device_.name}; };
  if (!context_) return failed(EStreamError::ServerSilent);
  cubeb_stream_params params{};
  params.format = CUBEB_SAMPLE_FLOAT32NE;
  params.rate = rate_;
  params.channels = opened;
  params.layout = opened == 2 ? CUBEB_LAYOUT_STEREO : CUBEB_LAYOUT_MONO;
  params.prefs = CUBEB_STREAM_PREF_NONE;
  // Captureless lambdas: they share the member function's access to the stream's fields.
  const cubeb_data_callback data = [](cubeb_stream*, void* self, const void* in, void* out,
                                      long frames) -> long {
    auto* s = static_cast<TDeviceStream*>(self);
    if (frames <= 0) return frames;
    // The owner's callback runs only between Start and Pause or Close: a backend may call
    // before its start has reached its own thread (JACK's cycle reads a plain flag), or
    // finish a cycle after its stop returned.
    s->inside_.fetch_add(1);  // before the gate is read: see Hold
    if (StreamGateOpen(s->life_.Now()))
      s->Deliver(static_cast<const float*>(in), static_cast<float*>(out), static_cast<unsigned>(frames));
    else if (out)
      std::fill_n(static_cast<float*>(out), static_cast<std::size_t>(frames) * s->deviceChannels_, 0.0f);
    s->inside_.fetch_sub(1);
    return frames;
  };
  const cubeb_state_callback state = [](cubeb_stream*, void* self, cubeb_state st) {
    auto* s = static_cast<TDeviceStream*>(self);
    if (st == CUBEB_STATE_ERROR && !s->errorAfterEveryBlock_)
      s->failed_.store(true, std::memory_order_relaxed);
  };
  // The JACK backend reports an error after every block it delivers to a stream that only
  // records, while the frames keep coming: that report tells nothing.
  errorAfterEveryBlock_ = !output && OnJack(context_);
  // The server's own name of the device: one stream only ever plays to (or hears) it. A backend
  // may know its devices by the very id it listed (JACK does), not by a copy of its text: the
  // stream opens by the id this client lists now, and the listing lives as long as the stream.
  cubeb_devid id = nullptr;
  EStreamError listing = EStreamError::None;
  int rc = CUBEB_ERROR;
  {
    std::optional<TJackGuard> guard;
    GuardOnJack(guard, context_);
    jackGeneration_ = JackServerGeneration();
    listing = ListedId(output, device_.id, id);
    if (listing == EStreamError::None)
      rc = cubeb_stream_init(context_.get(), &stream_, streamName_.c_str(), output ? nullptr : id,
                             output ? nullptr : &params, output ? id : nullptr, output ? &params : nullptr,
                             latencyFrames_, data, state, this);
  }
  if (listing != EStreamError::None) {
    context_.reset();
    return failed(listing);
  }
  if (rc != CUBEB_OK || !stream_) {
    stream_ = nullptr;
    listed_.reset();
    context_.reset();
    return failed(rc == CUBEB_ERROR_INVALID_FORMAT       ? EStreamError::FormatUnsupported
                  : rc == CUBEB_ERROR_DEVICE_UNAVAILABLE ? EStreamError::DeviceUnavailable
                                                         : EStreamError::Refused);
  }
  Become(EStreamLife::Opened);
  return {};
}

void TDeviceStream::Deliver(const float* in, float* out, unsigned frames) {
  if (mixFrames_ == 0 || !out) {
    callback_(user_, in, out, frames);
    return;
  }
  // Stereo to one channel: the mean of both, so a sound in the middle keeps its level.
  for (unsigned done = 0; done < frames;) {
    const unsigned n = std::min(frames - done, mixFrames_);
    callback_(user_, nullptr, mix_.data(), n);
    for (unsigned i = 0; i < n; ++i) out[done + i] = 0.5f * (mix_[2 * i] + mix_[2 * i + 1]);
    done += n;
  }
}

void TDeviceStream::Hold() {
  if (life_.Now() == EStreamLife::Running) Become(EStreamLife::Held);
  // The shut gate is written before the count is read, and the callback counts itself before it
  // reads the gate, all in one order (the cell's and the count's accesses are sequentially
  // consistent): either it reads the gate shut, or this reads it counted and waits for it.
  while (inside_.load() > 0) std::this_thread::yield();
}

void TDeviceStream::Become(EStreamLife to) {
  [[maybe_unused]] const bool moved = life_.Become(to);
  assert(moved && "the device stream's life has no such transition");
}

bool TDeviceStream::Start() {
  std::lock_guard lock(control_);
  if (life_.Now() == EStreamLife::Released) {
    Become(EStreamLife::Closed);  // its client is made anew as an open makes it
    if (Connect()) return false;
  }
  if (life_.Now() == EStreamLife::Closed) return false;
  Become(EStreamLife::Running);  // what the owner set up before is seen by the callbacks after
  if (cubeb_stream_start(stream_) == CUBEB_OK) return true;
  Become(EStreamLife::Opened);
  Hold();
  return false;
}

bool TDeviceStream::Pause() {
  std::lock_guard lock(control_);
  if (!StreamStarted(life_.Now())) return false;
  Hold();
  if (!releaseAtPause_) {
    if (cubeb_stream_stop(stream_) == CUBEB_OK) return true;
    // Not stopped: the stream plays on, and its callbacks reach the owner again (a gate left
    // shut would leave the owner without a callback until its stream is closed).
    Become(EStreamLife::Running);
    return false;
  }
  Release();
  Become(EStreamLife::Released);
  return true;
}

void TDeviceStream::Release() {
  if (stream_) {
    std::optional<TJackGuard> guard;
    GuardOnJack(guard, context_);
    if (!guard || JackServerLives(jackGeneration_)) {
      if (StreamStarted(life_.Now())) cubeb_stream_stop(stream_);
      cubeb_stream_destroy(stream_);
    } else {
      // Its server's end was heard: left to the process's end with its client, never closed
      // (a close after a new server of the same name had started crashed in libjack).
      static std::vector<cubeb_stream*>& left = *new std::vector<cubeb_stream*>;  // under the guard
      left.push_back(stream_);
    }
  }
  stream_ = nullptr;
  listed_.reset();
  context_.reset();  // its thread, which ran the callbacks, ends here
}

void TDeviceStream::Close() {
  std::lock_guard lock(control_);
  Hold();
  Release();
  Become(EStreamLife::Closed);
}

EStreamError TDeviceStream::ListedId(bool output, const std::string& deviceId, cubeb_devid& id) {
  auto* collection = new cubeb_device_collection{};
  const cubeb_device_type type = output ? CUBEB_DEVICE_TYPE_OUTPUT : CUBEB_DEVICE_TYPE_INPUT;
  if (cubeb_enumerate_devices(context_.get(), type, collection) != CUBEB_OK) {
    delete collection;
    return EStreamError::ServerSilent;
  }
  listed_ = std::shared_ptr<void>(collection, [c = context_](void* p) {
    auto* listed = static_cast<cubeb_device_collection*>(p);
    cubeb_device_collection_destroy(c.get(), listed);
    delete listed;
  });
  for (std::size_t i = 0; i < collection->count; ++i) {
    const cubeb_device_info& info = collection->device[i];
    if (info.device_id && deviceId == info.device_id) {
      id = info.devid;
      return EStreamError::None;
    }
  }
  listed_.reset();
  return EStreamError::DeviceUnavailable;
}

// The server's period: a stream on JACK runs at it whatever latency it asks for.
static unsigned JackPeriodFrames() {
  TJackGuard guard;
  const unsigned long generation = JackServerGeneration();
  jack_client_t* client = jack_client_open("Quintavel period", JackNoStartServer, nullptr);
  if (!client) return 0;
  const unsigned frames = jack_get_buffer_size(client);
  if (JackServerLives(generation)) jack_client_close(client);  // a client of an ended server is left
  return frames;
}

unsigned TDeviceStream::MinLatencyFrames(unsigned rate) {
  const std::shared_ptr<cubeb> context = ConnectAudio();
  if (!context) return 0;
  const char* backend = cubeb_get_backend_id(context.get());
  if (std::strcmp(backend, "pulse") == 0) return 0;
  // The library's JACK backend offers 128 frames at any period.
  if (std::strcmp(backend, "jack") == 0)
    if (const unsigned period = JackPeriodFrames()) return period;
  std::optional<TJackGuard> guard;
  GuardOnJack(guard, context);
  cubeb_stream_params params{};
  params.format = CUBEB_SAMPLE_FLOAT32NE;
  params.rate = rate;
  params.channels = 2;
  params.layout = CUBEB_LAYOUT_STEREO;
  std::uint32_t frames = 0;
  return cubeb_get_min_latency(context.get(), &params, &frames) == CUBEB_OK ? frames : 0;
}

long TDeviceStream::LatencyFrames() const {
  std::lock_guard lock(control_);
  std::uint32_t frames = 0;
  if (stream_ && cubeb_stream_get_latency(stream_, &frames) == CUBEB_OK) return static_cast<long>(frames);
  return 0;
}

std::string TDeviceStream::CurrentDeviceId() const {
  // Asked by the window: a stream being opened or closed meanwhile is on no device yet.
  std::unique_lock lock(control_, std::try_to_lock);
  if (!lock.owns_lock() || !stream_) return {};
  cubeb_device* device = nullptr;
  if (cubeb_stream_get_current_device(stream_, &device) != CUBEB_OK || !device) return {};
  const char* name = device->output_name ? device->output_name : device->input_name;
  std::string id = name ? name : "";
  cubeb_stream_device_destroy(stream_, device);
  return id;
}

}  // namespace qv
