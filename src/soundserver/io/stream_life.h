#pragma once
// A device stream's life: whether it is closed, open, started with its owner's callback reached,
// paused with the gate to that callback shut, or paused with its client gone; and the only moves
// between them. TDeviceStream holds it in one member (life_), its callbacks read it as the gate.
//
//   Closed --> Opened <--> Running <--> Held
//     ^          |                       |
//     +-------- Released <---------------+      (and Opened, Held to Closed at a close)
//
// A start of a Released stream makes its client anew as an open does: Closed, then Opened (or
// Closed still, when the server refuses). A start the server refuses goes back to Opened; a
// pause the server refuses opens the gate again (Held to Running).
//
// Who moves it: the stream's owner, under the stream's control lock (Open, Start, Pause, Close),
// and the sound-server watch under the same lock when the JACK server has gone. The library's
// callbacks only read it.
#include <cstdint>

#include "platform/state_cell.h"

namespace qv {

enum class EStreamLife : std::uint8_t {
  Closed,    // no stream: never opened, closed, or its client could not be made anew
  Opened,    // open, not started (or the server refused its start): the gate is shut
  Running,   // started: the gate is open, the owner's callback runs on the server's blocks
  Held,      // started and paused (the server stopped it, or it stops now): the gate is shut
  Released,  // paused with its client gone (a pause on JACK, the JACK server's loss); a start
             // makes the client anew
};

constexpr bool StreamLifeTransitionLegal(EStreamLife from, EStreamLife to) {
  using L = EStreamLife;
  switch (from) {
    case L::Closed: return to == L::Opened;
    case L::Opened: return to == L::Running || to == L::Released || to == L::Closed;
    case L::Running: return to == L::Held || to == L::Opened;
    case L::Held: return to == L::Running || to == L::Released || to == L::Closed;
    case L::Released: return to == L::Closed;
  }
  return false;
}

// The owner's callback may run: the callbacks' gate.
constexpr bool StreamGateOpen(EStreamLife s) { return s == EStreamLife::Running; }
// The server was asked to start the stream and has not been asked to end it.
constexpr bool StreamStarted(EStreamLife s) { return s == EStreamLife::Running || s == EStreamLife::Held; }

constexpr const char* StreamLifeName(EStreamLife s) {
  constexpr const char* kNames[] = {"Closed", "Opened", "Running", "Held", "Released"};
  return kNames[static_cast<int>(s)];
}

// Threads: any reads; the movers are those named above.
using TStreamLife = TStateCell<EStreamLife, StreamLifeTransitionLegal>;

}  // namespace qv
