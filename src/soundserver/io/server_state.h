#pragma once
// The sound server's state as the program's client sees it, one value per server the watch
// follows (PulseAudio, and JACK when the sound goes through it), and the only moves between
// them. The watch (server_watch.cpp) holds both; SoundServerAway and its like read them.
//
//   Unknown --> Connected <--> Stalled
//      |            |   ^        |  ^
//      |            v   |        v  |
//      +-------->  Away ---------+--+      (and every state back to Unknown when the watch ends)
//
// Who moves it: the PulseAudio state only the sound-server watch, the JACK state only the JACK
// watch; both go back to Unknown in StopSoundServerWatch once their threads have ended. Any
// thread reads them.
#include <cstdint>

#include "platform/state_cell.h"

namespace qv {

enum class EServerState : std::uint8_t {
  Unknown,    // no server has answered the watch yet (a desktop without one), or no watch runs
  Connected,  // the watch's connection is up and the server answers it
  Stalled,    // connected, but the server has not answered for two seconds (stopped, hung): its
              // clients must not be asked anything, not even to end
  Away,       // a server that answered (or stalled) before has gone; the watch waits for its return
};

constexpr bool ServerTransitionLegal(EServerState from, EServerState to) {
  using S = EServerState;
  if (to == S::Unknown) return true;  // the watch ends
  switch (from) {
    case S::Unknown: return to == S::Connected || to == S::Stalled;
    case S::Connected: return to == S::Stalled || to == S::Away;
    case S::Stalled: return to == S::Connected || to == S::Away;
    case S::Away: return to == S::Connected || to == S::Stalled;
  }
  return false;
}

// The server counts as gone: its loss has been told, its return not yet.
constexpr bool ServerAway(EServerState s) { return s == EServerState::Stalled || s == EServerState::Away; }

constexpr const char* ServerStateName(EServerState s) {
  constexpr const char* kNames[] = {"Unknown", "Connected", "Stalled", "Away"};
  return kNames[static_cast<int>(s)];
}

// Threads: any reads; the movers are those named above.
using TServerState = TStateCell<EServerState, ServerTransitionLegal>;

}  // namespace qv
