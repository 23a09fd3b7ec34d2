#include "audio/io/server/server_watch.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/io/server/audio_devices.h"

namespace qv {

namespace {

constexpr auto kRetry = std::chrono::milliseconds(250);
// A try of the server's client library reads its configuration first (over a millisecond of
// CPU); a look at the server's socket costs a system call. Without a server (JACK alone, or no
// sound server) the socket is looked at each retry, and the library tries every 32nd retry
// (8 s) whatever the socket says: a server named elsewhere (client.conf) is found too.
constexpr int kLibraryTryEvery = 32;

std::atomic<bool> away{false};
std::atomic<bool> quit{false};
std::atomic<bool> everReached{false};  // a server answered the watch once
std::atomic<unsigned long> tries{0};

std::mutex loopMutex;
std::condition_variable retryWait;   // with loopMutex: the pause between two tries
pa_mainloop* liveLoop = nullptr;     // under loopMutex: woken to end the watch
std::thread watchThread;             // started and joined under startMutex
std::mutex startMutex;

std::mutex listenerMutex;  // held while the listener runs, so a replaced one has ended
std::function<void(bool)> listener;

void Tell(bool present) {
  // The old clients see a server that has gone; the next listing connects anew. A loss is told
  // before they are dropped, which may take a moment, but after the lists went stale.
  if (present)
    ReconnectAudioDevices();
  else
    ReprobeAudioDevices();
  {
    std::lock_guard lock(listenerMutex);
    if (listener) listener(present);
  }
  if (!present) ReconnectAudioDevices();
}

// A client of the server's on a main loop of its own, connecting at once. No autospawn: a
// server that went away is the desktop's to start again, not ours.
class TClient {
 public:
  explicit TClient(const char* name)
      : loop_(pa_mainloop_new()), context_(pa_context_new(pa_mainloop_get_api(loop_), name)) {}
  ~TClient() {
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_mainloop_free(loop_);
  }
  TClient(const TClient&) = delete;
  TClient& operator=(const TClient&) = delete;

  bool Connect() { return context_ && pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0; }
  pa_context_state_t State() const { return pa_context_get_state(context_); }
  pa_mainloop* Loop() const { return loop_; }

 private:
  pa_mainloop* loop_;
  pa_context* context_;
};

// One connection: true when it reached the server. Returns when the connection ends (the
// server went away) or the watch ends.
bool Connection() {
  TClient client("Quintavel server watch");
  tries.fetch_add(1);
  bool reached = false;
  {
    std::lock_guard lock(loopMutex);
    liveLoop = client.Loop();
  }
  if (!quit.load() && client.Connect()) {
    while (!quit.load()) {
      const pa_context_state_t state = client.State();
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      if (state == PA_CONTEXT_READY && !reached) {
        reached = true;
        everReached.store(true);
        if (away.exchange(false)) Tell(true);
      }
      // Sleeps on the socket until the server says something or goes.
      if (pa_mainloop_iterate(client.Loop(), 1, nullptr) < 0) break;
    }
  }
  std::lock_guard lock(loopMutex);
  liveLoop = nullptr;
  return reached;
}

// A connection of its own, made at once: whether the server answers within the limit.
bool Reachable(std::chrono::milliseconds limit) {
  TClient client("Quintavel server probe");
  if (!client.Connect()) return false;
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pa_context_state_t state = client.State();
    if (state == PA_CONTEXT_READY) return true;
    if (!PA_CONTEXT_IS_GOOD(state)) return false;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // A stopped server never answers: the wait has its bound.
    pa_mainloop* loop = client.Loop();
    if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
        pa_mainloop_dispatch(loop) < 0)
      return false;
  }
}

// The socket a server of this desktop listens on, as the client library finds it: PULSE_SERVER
// as a socket path, else the server's runtime folder. Empty when the server is named otherwise.
std::string LocalSocketPath() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value ? value : "");
  };
  if (const std::string_view named = set("PULSE_SERVER"); !named.empty()) {
    if (named.rfind("unix:", 0) == 0) return std::string(named.substr(5));
    return named.front() == '/' ? std::string(named) : std::string();
  }
  if (const std::string_view runtime = set("PULSE_RUNTIME_PATH"); !runtime.empty())
    return std::string(runtime) + "/native";
  if (const std::string_view runtime = set("XDG_RUNTIME_DIR"); !runtime.empty())
    return std::string(runtime) + "/pulse/native";
  return {};
}

// Whether something accepts a connection on that socket (a stale socket file refuses).
bool SocketAccepts(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

void Watch() {
  for (int retry = 0; !quit.load(); ++retry) {
    if (retry % kLibraryTryEvery == 0 || SocketAccepts(LocalSocketPath())) {
      if (Connection() && !quit.load()) {
        away.store(true);
        Tell(false);
      }
    }
    std::unique_lock lock(loopMutex);
    retryWait.wait_for(lock, kRetry, [] { return quit.load(); });
  }
}

}  // namespace

void StartSoundServerWatch() {
  std::lock_guard lock(startMutex);
  if (watchThread.joinable()) return;
  quit.store(false);
  watchThread = std::thread(Watch);
}

void StopSoundServerWatch() {
  std::lock_guard lock(startMutex);
  if (!watchThread.joinable()) return;
  {
    std::lock_guard loop(loopMutex);
    quit.store(true);
    if (liveLoop) pa_mainloop_wakeup(liveLoop);
  }
  retryWait.notify_all();
  watchThread.join();
  away.store(false);
  everReached.store(false);
}

void OnSoundServerChange(std::function<void(bool present)> newListener) {
  std::lock_guard lock(listenerMutex);
  listener = std::move(newListener);
}

unsigned long SoundServerWatchTries() { return tries.load(); }

bool SoundServerAway() { return away.load(); }

bool SoundServerGoneNow() {
  if (away.load()) return true;
  return everReached.load() && !Reachable(std::chrono::milliseconds(250));
}

}  // namespace qv
