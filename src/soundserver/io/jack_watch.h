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

#include "soundserver/io/socket_wait.h"

namespace qv {

// The socket a JACK 2 server of this user listens on (JACK_DEFAULT_SERVER, else "default").
std::string JackSocketPath();

class TJackWatch {
 public:
  // tell runs on the watch's thread: false when the server went away, true when it answers
  // again after that; stalled when it is there but its cycle stands still (its clients must not
  // be asked anything: each call would wait for it). The watch acts only once the run's sound
  // has gone through JACK.
  explicit TJackWatch(std::function<void(bool present, bool stalled)> tell);
  ~TJackWatch();  // ends the watch and joins its thread
  TJackWatch(const TJackWatch&) = delete;
  TJackWatch& operator=(const TJackWatch&) = delete;
  // The server the watch is connected to has stood still for two seconds (any thread).
  bool Stalled() const { return stalled_.load(); }

 private:
  void Run();
  // Connected: sleeps until the server goes or the watch ends; true when the server went.
  bool Connection();

  std::function<void(bool, bool)> tell_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> away_{false};
  std::atomic<bool> gone_{false};  // the server told the watch's client that it shuts down
  std::atomic<bool> stalled_{false};  // its cycle stood still for two seconds, and has not moved since
  TSocketWait wait_;               // woken by the end of the watch and by the server's shutdown
  std::thread thread_;
};

}  // namespace qv
