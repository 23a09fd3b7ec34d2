#pragma once
// The audio engine's state: whether its output stream is closed, being opened, filling the
// server's buffer, heard, or resting; and the only moves between them. The engine holds it in
// one member (TAudioEngine::state_), its hand-off reads it (TAudioHandoff).
//
//   Stopped --> Opening --> Filling --> Flowing
//      ^           |         ^   |         |
//      |           v         |   v         v
//      +------- (any) <---- Resting <------+
//
// Who moves it: Stopped, Opening, Filling on a start, and every state to Stopped: the thread
// that starts or stops the stream (the caller of Start/Stop, or the engine switcher), under the
// engine's start lock, while no callback and no feeder runs. Filling to Flowing: the audio
// callback. Filling or Flowing to Resting and Resting to Filling: the engine feeder, after its
// pause has returned (no callback runs meanwhile). Any thread reads it.
#include <cstdint>

#include "platform/state_cell.h"

namespace qv {

enum class EEngineState : std::uint8_t {
  Stopped,  // no stream: nothing renders but an offline render
  Opening,  // a stream is being opened
  Filling,  // the stream runs; its first callbacks fill the server's buffer, nothing is heard yet
  Flowing,  // the server plays the stream
  Resting,  // paused while nothing sounds; the next event wakes it (to Filling)
};

constexpr bool EngineTransitionLegal(EEngineState from, EEngineState to) {
  using S = EEngineState;
  switch (from) {
    case S::Stopped: return to == S::Opening;
    case S::Opening: return to == S::Filling || to == S::Stopped;
    case S::Filling: return to == S::Flowing || to == S::Resting || to == S::Stopped;
    case S::Flowing: return to == S::Resting || to == S::Stopped;
    case S::Resting: return to == S::Filling || to == S::Stopped;
  }
  return false;
}

// A stream is open and started: its callbacks may run (unless it rests).
constexpr bool StreamRuns(EEngineState s) {
  return s == EEngineState::Filling || s == EEngineState::Flowing || s == EEngineState::Resting;
}
// A block may be under way on the audio thread now.
constexpr bool BlocksMayRun(EEngineState s) { return s == EEngineState::Filling || s == EEngineState::Flowing; }

constexpr const char* EngineStateName(EEngineState s) {
  constexpr const char* kNames[] = {"Stopped", "Opening", "Filling", "Flowing", "Resting"};
  return kNames[static_cast<int>(s)];
}

// Threads: any reads; the movers are those named above.
using TEngineState = TStateCell<EEngineState, EngineTransitionLegal>;

}  // namespace qv
