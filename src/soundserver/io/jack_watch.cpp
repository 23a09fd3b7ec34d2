#include "soundserver/io/jack_watch.h"

#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "soundserver/io/audio_devices.h"
#include "soundserver/io/jack_guard.h"

namespace qv {

namespace {

using std::chrono::milliseconds;

constexpr auto kJackLibraryTryEvery = std::chrono::seconds(10);
// A server binds its socket a moment before it listens: after a change in the socket's folder
// the socket is looked at often for a while (a look is one system call).
constexpr milliseconds kJackLook{40};
constexpr int kJackLooks = 75;  // three seconds
constexpr milliseconds kJackForever{1 << 30};
// The frame counter moves every cycle (a few milliseconds); one that stood still this long is a
// server that does not answer. Stalled, it is looked at more often, so its return is told soon.
constexpr milliseconds kCycleLook{1000};
constexpr milliseconds kStalledLook{200};
constexpr auto kStandsStill = std::chrono::seconds(2);
constexpr milliseconds kGuardWithin{100};

// The frame at the start of the server's last cycle, from its shared memory; none while another
// client's call holds the process's JACK guard (one that hangs there is a server that does not
// answer) or once the server's end was heard.
std::optional<jack_nframes_t> CycleFrames(jack_client_t* client, unsigned long generation) {
  const TJackGuard guard(kGuardWithin);
  if (!guard.Held() || !JackServerLives(generation)) return std::nullopt;
  jack_nframes_t frames = 0;
  jack_time_t usecs = 0, next = 0;
  float period = 0;
  return jack_get_cycle_times(client, &frames, &usecs, &next, &period) == 0 ? frames : 0;
}

}  // namespace

std::string JackSocketPath() {
  // JACK 2 keeps its sockets beside its shared memory, named by the server and the user.
  const char* named = std::getenv("JACK_DEFAULT_SERVER");
  const std::string server = named && *named ? named : "default";
  return "/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
}

TJackWatch::TJackWatch(TServerState& state, std::function<void(EServerState was, EServerState now)> tell)
    : state_(state), tell_(std::move(tell)) {
  thread_ = std::thread([this] { Run(); });
}

void TJackWatch::Become(EServerState to) {
  EServerState was = to;
  [[maybe_unused]] const bool moved = state_.Become(to, &was);
  assert(moved && "the JACK server's state has no such transition");
  if (was != to) tell_(was, to);
}

TJackWatch::~TJackWatch() {
  quit_.store(true);
  wait_.Wake();
  if (thread_.joinable()) thread_.join();
}

bool TJackWatch::Connection() {
  // No server is started for the watch, and a server that is not there says so on stderr
  // otherwise (the sound library's own JACK client silences it the same way).
  jack_set_error_function([](const char*) {});
  jack_set_info_function([](const char*) {});
  jack_client_t* client = nullptr;
  {
    const TJackGuard guard;
    generation_.store(JackServerGeneration());
    client = jack_client_open("Quintavel server watch", JackNoStartServer, nullptr);
  }
  if (!client) return false;
  gone_.store(false);
  // Never activated: the client has no part in the cycle; its notice thread sleeps on the
  // server's socket and tells of the shutdown.
  jack_on_info_shutdown(
      client,
      [](jack_status_t, const char*, void* self) {
        auto* watch = static_cast<TJackWatch*>(self);
        JackServerEnded(watch->generation_.load());
        watch->gone_.store(true);
        watch->wait_.Wake();
      },
      this);
  Become(EServerState::Connected);
  std::optional<jack_nframes_t> frames = CycleFrames(client, generation_.load());
  auto moved = std::chrono::steady_clock::now();
  while (!quit_.load() && !gone_.load()) {
    const bool stalled = state_.Now() == EServerState::Stalled;
    wait_.Wait("", stalled ? kStalledLook : kCycleLook);
    // Another client heard of the server's end first: this one is as good as told.
    if (!JackServerLives(generation_.load())) gone_.store(true);
    if (quit_.load() || gone_.load()) break;
    const std::optional<jack_nframes_t> now = CycleFrames(client, generation_.load());
    if (now && now != frames) {
      frames = now;
      moved = std::chrono::steady_clock::now();
      if (stalled) Become(EServerState::Connected);
    } else if (!stalled && std::chrono::steady_clock::now() - moved >= kStandsStill) {
      Become(EServerState::Stalled);
    }
  }
  // A server that stands still would hold the close, and one that went must not be closed (a
  // close after a new server of the same name started crashed in libjack): either client is
  // left to the process's end. One that ends while it stands still is told as gone again, now
  // with its streams let go.
  if (state_.Now() != EServerState::Stalled && !gone_.load()) {
    const TJackGuard guard;
    if (JackServerLives(generation_.load())) jack_client_close(client);
  }
  return gone_.load();
}

void TJackWatch::Run() {
  // The watch heeds JACK only when the run's sound goes through it: the first client's backend
  // is known once the first listing has connected, soon after the start.
  for (int waited = 25; !quit_.load() && FirstAudioBackend().empty(); waited = std::min(waited * 2, 2000))
    wait_.Wait("", milliseconds(waited));
  if (quit_.load() || FirstAudioBackend() != "jack") return;
  const std::string socket = JackSocketPath();
  auto libraryTry = std::chrono::steady_clock::now();  // the first try at once
  int looks = 0;
  while (!quit_.load()) {
    if (std::chrono::steady_clock::now() >= libraryTry || SocketAccepts(socket)) {
      if (Connection() && !quit_.load()) {
        Become(EServerState::Away);
        looks = kJackLooks;  // a server that restarts comes back at once
      }
      libraryTry = std::chrono::steady_clock::now() + kJackLibraryTryEvery;
    }
    if (quit_.load()) break;
    const auto untilTry =
        std::chrono::duration_cast<milliseconds>(libraryTry - std::chrono::steady_clock::now());
    const bool looking = looks > 0;
    if (looking) --looks;
    if (wait_.Wait(socket, looking ? std::min(kJackLook, untilTry) : untilTry)) looks = kJackLooks;
  }
}

}  // namespace qv
