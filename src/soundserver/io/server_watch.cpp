#include "soundserver/io/server_watch.h"

#include "platform/steady_clock_ns.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "soundserver/io/audio_devices.h"
#include "soundserver/io/device_stream.h"
#include "soundserver/io/jack_watch.h"
#include "soundserver/io/server_state.h"
#include "soundserver/io/socket_wait.h"

namespace qv {

namespace {

// A try of the server's client library reads its configuration first (over a millisecond of
// CPU), and a wake costs too: without a server (JACK alone, or no sound server) the watch sleeps
// until the server's socket folder changes, then looks at the socket; the library is asked when
// the socket accepts, and every ten seconds whatever it says, so a server named otherwise
// (client.conf) is found too.
constexpr auto kLibraryTryEvery = std::chrono::seconds(10);
constexpr auto kRetry = std::chrono::milliseconds(250);
constexpr int kLooks = 12;  // looks at the socket after a change: three seconds
// A server that is there but does not answer (stopped, or hung) holds every client's call: it
// is asked once a second while connected, and one that has not answered for two seconds counts
// as gone until it answers again.
constexpr auto kPingEvery = std::chrono::seconds(1);
constexpr auto kAnswerWithin = std::chrono::seconds(2);

// The servers' states (server_state.h): PulseAudio's moved by the watch's thread, JACK's by the
// JACK watch's; both back to Unknown when the watch ends.
TServerState pulseState{EServerState::Unknown};
TServerState jackState{EServerState::Unknown};
std::atomic<bool> quit{false};
std::atomic<unsigned long> tries{0};
std::atomic<unsigned long> losses{0};
std::atomic<bool> checkNow{false};   // someone asked for a question to the server at once
std::atomic<std::int64_t> askedAtNs{0};     // the question to the server unanswered since, 0: none
constexpr std::int64_t kSlowAnswerNs = 300'000'000;

std::mutex loopMutex;
TSocketWait* liveWait = nullptr;     // under loopMutex: woken to end the watch
pa_mainloop* liveLoop = nullptr;     // under loopMutex: woken to end the watch
std::thread watchThread;             // started and joined under startMutex
std::mutex startMutex;
std::unique_ptr<TJackWatch> jackWatch;  // under startMutex

std::mutex listenerMutex;  // held while the listener runs, so a replaced one has ended
std::function<void(bool)> listener;

void Tell(bool present) {
  if (!present) losses.fetch_add(1);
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

// The watch's thread: moves PulseAudio's state, telling the loss or the return when the server
// went away or came back by it.
void Become(EServerState to) {
  EServerState was = to;
  [[maybe_unused]] const bool moved = pulseState.Become(to, &was);
  assert(moved && "the sound server's state has no such transition");
  if (ServerAway(was) != ServerAway(to)) Tell(!ServerAway(to));
}

bool Stalled() { return pulseState.Now() == EServerState::Stalled; }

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
  // The server's own news (its default devices changed) makes the device lists stale: their
  // order puts the defaults first.
  // A question the server answers at once when it is well (its name and defaults).
  // answered is set when the answer is a real one (the library gives up on a stopped server's
  // answer after half a minute, and says so with none).
  pa_operation* Ask(bool* answered) {
    *answered = false;
    return pa_context_get_server_info(
        context_, [](pa_context*, const pa_server_info* info, void* user) { *static_cast<bool*>(user) = info != nullptr; },
        answered);
  }
  void WatchDefaults() {
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t event, std::uint32_t, void*) {
          if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER) ReprobeAudioDevices();
        },
        nullptr);
    if (pa_operation* o = pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
      pa_operation_unref(o);
  }

 private:
  pa_mainloop* loop_;
  pa_context* context_;
};

// One connection: true when it reached the server. Returns when the connection ends (the
// server went away) or the watch ends. A server that stops answering is told as gone and, when
// it answers again, as back, on the same connection.
bool Connection() {
  TClient client("Quintavel server watch");
  tries.fetch_add(1);
  bool reached = false;
  {
    std::lock_guard lock(loopMutex);
    liveLoop = client.Loop();
  }
  using Clock = std::chrono::steady_clock;
  pa_operation* ping = nullptr;
  Clock::time_point asked{}, nextPing = Clock::now() + kPingEvery;
  bool answered = false;
  if (!quit.load() && client.Connect()) {
    const Clock::time_point connectedAt = Clock::now();
    while (!quit.load()) {
      const pa_context_state_t state = client.State();
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      if (state == PA_CONTEXT_READY && !reached) {
        reached = true;
        client.WatchDefaults();
        Become(EServerState::Connected);
      }
      auto now = Clock::now();
      // A server whose socket took the connection but that does not answer it (stopped at the
      // program's start) is one that went away, not a machine without sound: told as such, and
      // its answer as its return.
      if (!reached && !Stalled() && now - connectedAt >= kAnswerWithin) Become(EServerState::Stalled);
      if (reached) {
        if (ping && pa_operation_get_state(ping) != PA_OPERATION_RUNNING) {
          pa_operation_unref(ping);
          ping = nullptr;
          askedAtNs.store(0);
          nextPing = now + kPingEvery;
          if (!answered && !Stalled())
            Become(EServerState::Stalled);
          else if (answered && Stalled())  // it answers again
            Become(EServerState::Connected);
        }
        if (!ping && (now >= nextPing || checkNow.exchange(false))) {
          ping = client.Ask(&answered);
          asked = now;
          askedAtNs.store(SteadyNowNs());
          if (!ping) break;
        }
        if (ping && !Stalled() && now - asked >= kAnswerWithin) {
          Become(EServerState::Stalled);
          now = Clock::now();
        }
      }
      // Sleeps on the socket until the server says something or goes, or the next question is due.
      const Clock::time_point due = !reached ? now + kPingEvery : ping ? (Stalled() ? now + kPingEvery : asked + kAnswerWithin) : nextPing;
      const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(due - now).count();
      pa_mainloop* loop = client.Loop();
      if (pa_mainloop_prepare(loop, static_cast<int>(std::max<long long>(wait, 0) + 1000)) < 0 ||
          pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
        break;
    }
  }
  // A server that stalls and then goes is away as it was (told at the stall).
  if (Stalled()) Become(EServerState::Away);
  askedAtNs.store(0);
  if (ping) {
    pa_operation_cancel(ping);
    pa_operation_unref(ping);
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

void Watch() {
  TSocketWait socketWait;
  {
    std::lock_guard lock(loopMutex);
    liveWait = &socketWait;
  }
  auto libraryTry = std::chrono::steady_clock::now();  // the first try at once
  int looks = 0;
  while (!quit.load()) {
    const std::string socket = PulseSocketPath();
    if (std::chrono::steady_clock::now() >= libraryTry || SocketAccepts(socket)) {
      if (Connection() && !quit.load()) {
        Become(EServerState::Away);  // a server that stalled first was told then
        looks = kLooks;  // a server that restarts comes back at once
      }
      libraryTry = std::chrono::steady_clock::now() + kLibraryTryEvery;
    }
    if (quit.load()) break;
    // After a change the socket is looked at a few times: a server binds before it listens.
    const auto untilTry =
        std::chrono::duration_cast<std::chrono::milliseconds>(libraryTry - std::chrono::steady_clock::now());
    const bool looking = looks > 0;
    if (looking) --looks;
    if (socketWait.Wait(socket, looking ? std::min(kRetry, untilTry) : untilTry)) looks = kLooks;
  }
  std::lock_guard lock(loopMutex);
  liveWait = nullptr;
}

}  // namespace

void StartSoundServerWatch() {
  std::lock_guard lock(startMutex);
  if (watchThread.joinable()) return;
  quit.store(false);
  watchThread = std::thread(Watch);
  jackWatch = std::make_unique<TJackWatch>(jackState, [](EServerState was, EServerState now) {
    // A server that stands still keeps its clients: a stream's end would wait for it. One that
    // went lets them go before anything connects to a new server.
    if (now == EServerState::Away) ReleaseJackStreams();
    if (ServerAway(was) == ServerAway(now)) return;  // a stall that ended in the server's end
    const bool present = !ServerAway(now);
    Tell(present);
    // The window lists the devices first thing at the return: the listing starts here, while
    // the news is on its way to the window's thread.
    if (present) StartAudioDeviceProbe();
  });
}

void StopSoundServerWatch() {
  std::lock_guard lock(startMutex);
  if (!watchThread.joinable()) return;
  {
    std::lock_guard loop(loopMutex);
    quit.store(true);
    if (liveLoop) pa_mainloop_wakeup(liveLoop);
    if (liveWait) liveWait->Wake();
  }
  watchThread.join();
  jackWatch.reset();
  jackState.Become(EServerState::Unknown);
  pulseState.Become(EServerState::Unknown);
}

void OnSoundServerChange(std::function<void(bool present)> newListener) {
  std::lock_guard lock(listenerMutex);
  listener = std::move(newListener);
}

unsigned long SoundServerWatchTries() { return tries.load(); }

unsigned long SoundServerLosses() { return losses.load(); }

EServerState SoundServerState() { return pulseState.Now(); }

EServerState JackServerState() { return jackState.Now(); }

bool SoundServerAway() { return ServerAway(pulseState.Now()) || ServerAway(jackState.Now()); }

bool SoundServerStalled() { return pulseState.Now() == EServerState::Stalled; }

bool SoundServerSilent() {
  if (SoundServerAway()) return true;
  if (pulseState.Now() != EServerState::Connected) return false;
  const std::int64_t asked = askedAtNs.load();
  return asked != 0 && SteadyNowNs() - asked > kSlowAnswerNs;
}

void CheckSoundServerNow() {
  checkNow.store(true);
  std::lock_guard lock(loopMutex);
  if (liveLoop) pa_mainloop_wakeup(liveLoop);
}

bool SoundServerGoneNow() {
  if (SoundServerAway()) return true;
  return pulseState.Now() == EServerState::Connected && !Reachable(std::chrono::milliseconds(250));
}

}  // namespace qv
