#pragma once
// libjack's state of a server is the process's, shared by every JACK client of the program (the
// JACK MIDI client, the server watch, the transport sync, the sound library's): when jackd was
// killed and started again at once, libjack crashed on a client opened for the new server while
// another read, on a close that came after the new server had started, and on a read that came
// after another client of the process had heard of the server's end. So every call into libjack
// outside a process callback (open, close, activation, port registration and connection, the
// transport's and the cycle's reads) runs under one guard, and a server's end heard by any
// client ends that server's generation: no client made before it calls libjack again (its
// client is left, never closed, and made anew for the server that comes back).
//
// Never taken in a process callback: those are real-time and stay lock-free.
#include <chrono>
#include <mutex>

namespace qv {

// Threads: any but a JACK process callback
class TJackGuard {
 public:
  // Waits for the guard.
  TJackGuard();
  // Waits at most within (a call that hangs on a stalled server holds it): Held() tells.
  explicit TJackGuard(std::chrono::milliseconds within);
  ~TJackGuard();
  TJackGuard(const TJackGuard&) = delete;
  TJackGuard& operator=(const TJackGuard&) = delete;
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

// Threads: any
// The generation of the server the process's clients talk to now: a client keeps the one it was
// made in and calls libjack, under the guard, only while JackServerLives(its generation).
unsigned long JackServerGeneration();
bool JackServerLives(unsigned long generation);
// The server of that generation ended (a client's shutdown notice, the watch's news): it ends at
// once for every client; a later notice of the same end changes nothing. It also waits a moment
// for a call under the guard to finish, before libjack lets go of the server (a shutdown notice
// runs on the client's own thread, never a process callback).
void JackServerEnded(unsigned long generation);

}  // namespace qv
