#include "soundserver/io/audio_devices.h"

#include "platform/thread_group.h"
#include "soundserver/io/jack_guard.h"
#include "soundserver/io/server_watch.h"

#include <cubeb/cubeb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>

namespace qv {

namespace {

// The client that lists the devices, kept for the run; connected again after a failure. Never
// torn down at the exit: the server's news of a device may still be on its way to it then.
std::mutex contextMutex;
std::shared_ptr<cubeb>& context = *new std::shared_ptr<cubeb>;  // under contextMutex
// Set by the server's news of a device added or removed, and by ReprobeAudioDevices.
std::atomic<bool> listsStale{true};

void OnDevicesChanged(cubeb*, void*) { listsStale.store(true); }

// The backend of the first client. While a server is away cubeb answers with the next backend
// it finds (ALSA, without devices to list): such a client is no client of the server.
std::mutex backendMutex;
std::string& firstBackend = *new std::string;  // under backendMutex; a listing may outlive the exit

bool OnJack(cubeb* c) { return std::string_view(cubeb_get_backend_id(c)) == "jack"; }

// The sound library's JACK client opens and closes under the process's JACK guard
// (jack_guard.h), as every JACK client of the program does; a backend not known yet may be JACK.
// generation: the JACK server's when the client was made.
cubeb* NewClient(unsigned long& generation) {
  if (SoundServerAway()) return nullptr;
  std::optional<TJackGuard> guard;
  if (const std::string known = FirstAudioBackend(); known.empty() || known == "jack") guard.emplace();
  generation = JackServerGeneration();
  cubeb* raw = nullptr;
  if (cubeb_init(&raw, "Quintavel", nullptr) != CUBEB_OK) return nullptr;
  const std::string backend = cubeb_get_backend_id(raw);
  std::lock_guard lock(backendMutex);
  if (firstBackend.empty()) firstBackend = backend;
  if (backend == firstBackend) return raw;
  cubeb_destroy(raw);
  return nullptr;
}

// A JACK client whose server's end was heard is left to the process's end, never closed: a
// close that came after a new server of the same name had started crashed in libjack.
void EndClient(cubeb* c, unsigned long generation) {
  if (!OnJack(c)) {
    cubeb_destroy(c);
    return;
  }
  const TJackGuard guard;
  if (JackServerLives(generation)) {
    cubeb_destroy(c);
    return;
  }
  static std::mutex leftMutex;
  static std::vector<cubeb*>& left = *new std::vector<cubeb*>;
  std::lock_guard lock(leftMutex);
  left.push_back(c);
}

std::shared_ptr<cubeb> Shared(cubeb* raw, unsigned long generation) {
  return std::shared_ptr<cubeb>(raw, [generation](cubeb* c) { EndClient(c, generation); });
}

}  // namespace

std::string FirstAudioBackend() {
  std::lock_guard lock(backendMutex);
  return firstBackend;
}

bool IsMonitor(const TAudioDevice& device) {
  constexpr std::string_view kSuffix = ".monitor";
  const std::string_view id = device.id;
  return device.inputChannels > 0 && device.outputChannels == 0 &&
         ((id.size() > kSuffix.size() && id.substr(id.size() - kSuffix.size()) == kSuffix) ||
          device.name.rfind("Monitor of ", 0) == 0);
}

std::vector<TAudioDevice> InListOrder(std::vector<TAudioDevice> devices) {
  const auto rank = [](const TAudioDevice& d) {
    if (d.outputChannels > 0) return d.isDefaultOutput ? 0 : 1;
    if (d.isDefaultInput) return 2;
    return IsMonitor(d) ? 4 : 3;
  };
  std::stable_sort(devices.begin(), devices.end(),
                   [&rank](const TAudioDevice& a, const TAudioDevice& b) { return rank(a) < rank(b); });
  return devices;
}

std::vector<TAudioDevice> TellApart(std::vector<TAudioDevice> devices) {
  const auto alike = [](const TAudioDevice& a, const TAudioDevice& b) {
    return a.name == b.name && (a.outputChannels > 0) == (b.outputChannels > 0);
  };
  std::vector<bool> shared(devices.size(), false);
  for (std::size_t i = 0; i < devices.size(); ++i)
    for (std::size_t j = i + 1; j < devices.size(); ++j)
      if (alike(devices[i], devices[j]) && devices[i].id != devices[j].id) shared[i] = shared[j] = true;
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (shared[i]) devices[i].name += " (" + devices[i].id + ")";
  return devices;
}

std::shared_ptr<cubeb> ConnectAudio() {
  unsigned long generation = 0;
  cubeb* raw = NewClient(generation);
  return raw ? Shared(raw, generation) : nullptr;
}

namespace {

std::shared_ptr<cubeb> ListingContext() {
  {
    std::lock_guard lock(contextMutex);
    if (context) return context;
  }
  // Connected without the lock: a server that does not answer holds the connect, and the
  // watch's news of it must not wait behind it (it resets the client under the lock).
  unsigned long generation = 0;
  cubeb* raw = NewClient(generation);
  if (!raw) return nullptr;
  std::unique_lock lock(contextMutex);
  if (context) {  // another listing connected meanwhile
    std::shared_ptr<cubeb> other = context;
    lock.unlock();
    EndClient(raw, generation);
    return other;
  }
  // A JACK client of the sound library runs its process callback every cycle from its start, and
  // JACK tells of no device change anyway: on JACK each listing has a client for its time only,
  // so nothing of the program runs in JACK's cycle while nothing plays.
  if (OnJack(raw)) return Shared(raw, generation);
  constexpr auto kBoth = static_cast<cubeb_device_type>(CUBEB_DEVICE_TYPE_INPUT | CUBEB_DEVICE_TYPE_OUTPUT);
  // The destroy insists on no news subscribed; on a client whose server has gone the
  // unsubscribe fails, after it forgot the callback. A server that is there but does not answer
  // would fail the unsubscribe after half a minute, and the library aborts on that: its client
  // is left as it is, for good.
  context.reset(raw, [](cubeb* c) {
    if (SoundServerStalled()) {
      static std::mutex keptMutex;
      static std::vector<cubeb*>& kept = *new std::vector<cubeb*>;
      std::lock_guard lock(keptMutex);
      kept.push_back(c);
      return;
    }
    cubeb_register_device_collection_changed(c, kBoth, nullptr, nullptr);
    cubeb_destroy(c);
  });
  // Not every backend tells (ALSA does not); then the lists stay as read until a reprobe.
  cubeb_register_device_collection_changed(raw, kBoth, OnDevicesChanged, nullptr);
  return context;
}

std::string Text(const char* s) { return s ? s : ""; }

bool AddDevices(cubeb* c, cubeb_device_type type, std::vector<TAudioDevice>& devices) {
  cubeb_device_collection collection{};
  if (cubeb_enumerate_devices(c, type, &collection) != CUBEB_OK) return false;
  for (std::size_t i = 0; i < collection.count; ++i) {
    const cubeb_device_info& info = collection.device[i];
    if (info.state != CUBEB_DEVICE_STATE_ENABLED || !info.device_id) continue;
    TAudioDevice d;
    d.id = info.device_id;
    d.name = Text(info.friendly_name).empty() ? d.id : Text(info.friendly_name);
    const bool output = type == CUBEB_DEVICE_TYPE_OUTPUT;
    (output ? d.outputChannels : d.inputChannels) = info.max_channels;
    d.defaultRate = info.default_rate;
    d.minRate = info.min_rate;
    d.maxRate = info.max_rate;
    const bool preferred = (info.preferred & CUBEB_DEVICE_PREF_MULTIMEDIA) != 0;
    (output ? d.isDefaultOutput : d.isDefaultInput) = preferred;
    devices.push_back(std::move(d));
  }
  cubeb_device_collection_destroy(c, &collection);
  return true;
}

// A listing ended while the server was not away: its lists are the server's answer (or there
// is no server at all).
std::atomic<bool> answeredOnce{false};

std::vector<TAudioDevice> ListDevices() {
  if (SoundServerAway()) return {};  // a server that does not answer holds a listing for long
  const std::shared_ptr<cubeb> c = ListingContext();
  if (!c) {
    if (!SoundServerAway()) answeredOnce.store(true);
    return {};
  }
  std::vector<TAudioDevice> devices;
  static std::mutex listMutex;  // one listing at a time on the shared client
  std::lock_guard lock(listMutex);
  {
    std::optional<TJackGuard> guard;
    if (OnJack(c.get())) guard.emplace();
    AddDevices(c.get(), CUBEB_DEVICE_TYPE_OUTPUT, devices);
    AddDevices(c.get(), CUBEB_DEVICE_TYPE_INPUT, devices);
  }
  // A client whose server has gone lists nothing and still reports success: connect again
  // next time, to the server that may be back by then.
  if (devices.empty()) {
    std::lock_guard contextLock(contextMutex);
    if (context == c) context.reset();
  }
  if (!SoundServerAway()) answeredOnce.store(true);
  return TellApart(InListOrder(std::move(devices)));
}

// The latest listing. The first is made on a thread of its own at the start; later ones
// when the lists went stale. A listing that found nothing is made again at the next call,
// for a server that starts later. A caller never waits for a server that does not answer: while
// a listing is under way the one before it is read once a short wait is over (a server that
// answers lists in a few milliseconds), and the first is waited for a little longer.
constexpr auto kListingWait = std::chrono::milliseconds(250);
constexpr auto kFirstListingWait = std::chrono::milliseconds(1500);
constexpr auto kAwayListingWait = std::chrono::milliseconds(50);
std::mutex probeMutex;
std::shared_future<std::vector<TAudioDevice>> probe;  // under probeMutex
std::vector<TAudioDevice> lastListed;                  // under probeMutex
bool listedOnce = false;                               // under probeMutex
// The listing's number, and the one a caller gave up waiting for: it is not waited for again.
unsigned long probeNumber = 0, overdueNumber = 0;     // under probeMutex

bool Done(const std::shared_future<std::vector<TAudioDevice>>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

std::shared_future<std::vector<TAudioDevice>> ProbeStarted() {  // with probeMutex held
  const bool running = probe.valid() && !Done(probe);
  if (!probe.valid() || (!running && listsStale.exchange(false))) {
    // On the process's own threads, not std::async's: the future of std::async would join a
    // listing that a server does not answer at the program's end, without a bound.
    auto listed = std::make_shared<std::promise<std::vector<TAudioDevice>>>();
    probe = listed->get_future().share();
    ProcessThreads().Run([listed] {
      try {
        listed->set_value(ListDevices());
      } catch (...) {
        listed->set_exception(std::current_exception());
      }
    });
    ++probeNumber;
  }
  return probe;
}

std::vector<TAudioDevice> Probed() {
  std::shared_future<std::vector<TAudioDevice>> f;
  bool before = false, overdue = false;
  unsigned long number = 0;
  {
    std::lock_guard lock(probeMutex);
    f = ProbeStarted();
    before = listedOnce;
    number = probeNumber;
    overdue = overdueNumber == number;
  }
  // Away, a listing ends at once (without a client), unless one was held by the server's stall;
  // one already waited for in vain (the outputs' list before the inputs') is only looked at.
  const auto wait = overdue || SoundServerAway() ? kAwayListingWait : before ? kListingWait : kFirstListingWait;
  if (f.wait_for(wait) != std::future_status::ready) {
    std::lock_guard lock(probeMutex);
    overdueNumber = number;
    return lastListed;
  }
  std::vector<TAudioDevice> result = f.get();
  if (result.empty()) listsStale.store(true);
  std::lock_guard lock(probeMutex);
  lastListed = result;
  listedOnce = true;
  return result;
}

std::vector<std::string> Names(bool output) {
  std::vector<std::string> names;
  for (const TAudioDevice& d : Probed())
    if (output ? d.outputChannels > 0 : d.inputChannels > 0) names.push_back(d.name);
  return names;
}

}  // namespace


std::string AudioBackendName() {
  {
    // Known from the first client: no question to a server that may not answer.
    std::lock_guard lock(backendMutex);
    if (!firstBackend.empty()) return firstBackend;
  }
  const std::shared_ptr<cubeb> c = ListingContext();
  return c ? Text(cubeb_get_backend_id(c.get())) : std::string();
}

bool AudioListingAnswered() {
  if (answeredOnce.load()) return true;
  // A listing made while the server was away answers nothing: the next one is made now.
  std::lock_guard lock(probeMutex);
  ProbeStarted();
  return false;
}

void StartAudioDeviceProbe() {
  std::lock_guard lock(probeMutex);
  ProbeStarted();
}

void ReprobeAudioDevices() { listsStale.store(true); }

void ReconnectAudioDevices() {
  std::shared_ptr<cubeb> old;
  {
    std::lock_guard lock(contextMutex);
    old.swap(context);
  }
  listsStale.store(true);
  // The old client is let go on a thread of its own: its end asks a server that may not answer.
  if (old) ProcessThreads().Run([old = std::move(old)]() mutable { old.reset(); });
}

std::vector<TAudioDevice> AudioDevices() {
  // JACK's two devices stay what they are while its server lives, and a listing there costs a
  // client of its own: the latest listing serves (the server's loss and return make it stale).
  if (FirstAudioBackend() == "jack") return Probed();
  return ListDevices();
}

std::string ListedDeviceName(const std::string& id, bool output) {
  if (id.empty()) return {};
  for (const TAudioDevice& d : Probed())
    if (d.id == id && (output ? d.outputChannels : d.inputChannels) > 0) return d.name;
  return {};
}

TDeviceListing AudioDeviceListing(bool output) {
  TDeviceListing listed;
  for (const TAudioDevice& d : Probed())
    if ((output ? d.outputChannels : d.inputChannels) > 0) listed.push_back({d.name, d.id});
  return listed;
}

const TAudioDevice* DeviceNamed(const std::vector<TAudioDevice>& devices, const std::string& wanted, bool output) {
  const auto offers = [output](const TAudioDevice& d) { return (output ? d.outputChannels : d.inputChannels) > 0; };
  for (const TAudioDevice& d : devices)
    if (offers(d) && d.name == wanted) return &d;
  for (const TAudioDevice& d : devices)
    if (offers(d) && NamesDevice(wanted, {d.name, d.id})) return &d;
  return nullptr;
}

std::vector<std::string> AudioOutputNames() { return Names(true); }
std::vector<std::string> AudioInputNames() { return Names(false); }

}  // namespace qv
