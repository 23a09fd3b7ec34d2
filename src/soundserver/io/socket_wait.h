#pragma once
// Waits for a sound server's socket without asking the server: the folder that holds the socket
// is watched (inotify), so a thread that waits for a server to start sleeps until something
// changes there. A look at the socket costs a system call.
#include <chrono>
#include <string>

namespace qv {

// Threads: any
// The socket the PulseAudio client library finds the server on by itself: PULSE_SERVER as a
// socket path, else the server's runtime folder. Empty when the server is named otherwise.
std::string PulseSocketPath();
// Something accepts a connection on that socket (a stale socket file refuses).
bool SocketAccepts(const std::string& path);

// Threads: the one thread that waits (sound-server watch or JACK watch), as each member says
class TSocketWait {
 public:
  TSocketWait();
  ~TSocketWait();
  TSocketWait(const TSocketWait&) = delete;
  TSocketWait& operator=(const TSocketWait&) = delete;

  // Sleeps until something is made or renamed in the socket's folder (or, while that folder is
  // missing, in the folder above it), Wake is called, or limit passes. True when something
  // changed. Without inotify it sleeps the limit, at most a quarter of a second.
  bool Wait(const std::string& socketPath, std::chrono::milliseconds limit);
  // Threads: any
  // Ends the wait in progress, or the next one, at once.
  void Wake();

 private:
  void WatchFolders(const std::string& socketPath);

  int inotify_ = -1;
  int wake_ = -1;  // an eventfd
  std::string watched_;          // the socket path the watches are for
  int watches_[2] = {-1, -1};  // its folder; the folder above while that one is missing
};

}  // namespace qv
