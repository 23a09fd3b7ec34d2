#include "soundserver/io/jack_guard.h"

#include <atomic>

namespace qv {

namespace {

// A plain mutex, not a priority one: no real-time thread takes it.
std::timed_mutex& Guard() {
  static std::timed_mutex& m = *new std::timed_mutex;  // a notice may come during the exit
  return m;
}

std::atomic<unsigned long> generation{1};

// What a shutdown notice waits for a call under the guard: the call may be the close that ends
// the notice's own thread.
constexpr std::chrono::milliseconds kEndedWaits{100};

}  // namespace

TJackGuard::TJackGuard() : held_(true) { Guard().lock(); }

TJackGuard::TJackGuard(std::chrono::milliseconds within) : held_(Guard().try_lock_for(within)) {}

TJackGuard::~TJackGuard() {
  if (held_) Guard().unlock();
}

unsigned long JackServerGeneration() { return generation.load(); }

bool JackServerLives(unsigned long made) { return generation.load() == made; }

void JackServerEnded(unsigned long made) {
  unsigned long expected = made;
  if (!generation.compare_exchange_strong(expected, made + 1)) return;
  // A call that checked the generation before it moved finishes before libjack goes on.
  if (Guard().try_lock_for(kEndedWaits)) Guard().unlock();
}

}  // namespace qv
