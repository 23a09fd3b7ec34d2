#pragma once
// The JACK side of the sound server watch, for a program whose sound goes through JACK: a JACK
// client of the watch's own, never activated (nothing of it runs in the server's cycle), hears
// at once when the server goes away. While it is there the watch looks once a second at the
// server's frame counter (shared memory: the server is asked nothing), and a server whose cycle
// has not moved for two seconds (stopped, hung) counts as gone until it moves again. While it is
// away the watch sleeps until the server's socket folder changes, looks at the socket, and
// connects when it accepts (or every ten seconds).
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "soundserver/io/server_state.h"
#include "soundserver/io/socket_wait.h"

namespace qv {

// Threads: any
// The socket a JACK 2 server of this user listens on (JACK_DEFAULT_SERVER, else "default").
std::string JackSocketPath();

// Threads: sound-server watch (its owner makes and ends it); state and tell: JACK watch
class TJackWatch {
 public:
  // The watch moves state (its owner's; Unknown at the start) on its own thread and then runs
  // tell with the state before and after: Connected when a server answers, Stalled when it is
  // there but its cycle has stood still for two seconds (its clients must not be asked
  // anything: each call would wait for it), Away when it went. The watch acts only once the
  // run's sound has gone through JACK.
  TJackWatch(TServerState& state, std::function<void(EServerState was, EServerState now)> tell);
  ~TJackWatch();  // ends the watch and joins its thread
  TJackWatch(const TJackWatch&) = delete;
  TJackWatch& operator=(const TJackWatch&) = delete;

 private:
  void Run();
  // Connected: sleeps until the server goes or the watch ends; true when the server went.
  bool Connection();

  // Moves state_ and tells of it.
  void Become(EServerState to);

  TServerState& state_;
  std::function<void(EServerState, EServerState)> tell_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> gone_{false};  // the server told this connection's client that it shuts down
  std::atomic<unsigned long> generation_{0};  // the server's (jack_guard.h) when the client was made
  TSocketWait wait_;               // woken by the end of the watch and by the server's shutdown
  std::thread thread_;
};

}  // namespace qv
