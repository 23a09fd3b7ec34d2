#include "audio/io/server/server_watch.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/io/server/audio_devices.h"

namespace qv {

namespace {

constexpr auto kRetry = std::chrono::milliseconds(250);

std::atomic<bool> away{false};
std::atomic<bool> quit{false};
std::atomic<bool> everReached{false};  // a server answered the watch once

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
  // The server's own news (its default devices changed) makes the device lists stale: their
  // order puts the defaults first.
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
// server went away) or the watch ends.
bool Connection() {
  TClient client("Quintavel server watch");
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
        client.WatchDefaults();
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

void Watch() {
  while (!quit.load()) {
    if (Connection() && !quit.load()) {
      away.store(true);
      Tell(false);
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

bool SoundServerAway() { return away.load(); }

bool SoundServerGoneNow() {
  if (away.load()) return true;
  return everReached.load() && !Reachable(std::chrono::milliseconds(250));
}

}  // namespace qv
