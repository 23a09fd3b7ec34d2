/*
 * Finds the PulseAudio socket path from the environment, probes it with a connect, and sleeps
 * until the folder around it changes. Each wait first points the inotify watches at the path's
 * folder, then polls them together with an eventfd that Wake writes to. The watches stay in place
 * between waits on one path, so a change that comes while the caller is busy ends its next wait at
 * once.
 */
#include "soundserver/io/socket_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>

namespace qv {

std::string PulseSocketPath() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string_view(value ? value : "");
  };
  // A PULSE_SERVER that is set settles the answer: "unix:/tmp/p" gives "/tmp/p", while "tcp:host"
  // gives an empty path and the runtime folders are not tried.
  if (const std::string_view named = set("PULSE_SERVER"); !named.empty()) {
    if (named.rfind("unix:", 0) == 0) return std::string(named.substr(5));
    return named.front() == '/' ? std::string(named) : std::string();
  }
  if (const std::string_view runtime = set("PULSE_RUNTIME_PATH"); !runtime.empty())
    return std::string(runtime) + "/native";
  if (const std::string_view runtime = set("XDG_RUNTIME_DIR"); !runtime.empty())
    return std::string(runtime) + "/pulse/native";
  return {};
}

bool SocketAccepts(const std::string& path) {
  sockaddr_un address{};
  // The path needs room for its ending zero, which the copy below includes: with 108 bytes in
  // sun_path, 107 characters fit.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool accepted = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return accepted;
}

TSocketWait::TSocketWait()
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TSocketWait::~TSocketWait() {
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
}

void TSocketWait::WatchFolders(const std::string& socketPath) {
  // A watch that stays keeps what changed since the last wait; one of another path goes.
  if (socketPath != watched_) {
    for (int& w : watches_) {
      if (w >= 0) ::inotify_rm_watch(inotify_, w);
      w = -1;
    }
    watched_ = socketPath;
  }
  if (socketPath.empty()) return;
  const std::filesystem::path folder = std::filesystem::path(socketPath).parent_path();
  constexpr std::uint32_t kMade = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;
  // Adding a folder that is already watched returns the same descriptor, so repeating this at each
  // wait drops no queued events. IN_DELETE_SELF ends the wait when the folder goes, and the next
  // call falls back to the one above.
  watches_[0] = ::inotify_add_watch(inotify_, folder.c_str(), kMade | IN_DELETE_SELF);
  if (watches_[0] >= 0) {
    if (watches_[1] >= 0) ::inotify_rm_watch(inotify_, watches_[1]);
    watches_[1] = -1;
  } else {
    // The server makes its folder as it starts.
    watches_[1] = ::inotify_add_watch(inotify_, folder.parent_path().c_str(), kMade);
  }
}

bool TSocketWait::Wait(const std::string& socketPath, std::chrono::milliseconds limit) {
  limit = std::max(limit, std::chrono::milliseconds(0));
  if (inotify_ < 0 || wake_ < 0) {
    // Wake cannot cut this sleep short, so a limit of 2000 ms returns after 250.
    std::this_thread::sleep_for(std::min(limit, std::chrono::milliseconds(250)));
    return false;
  }
  WatchFolders(socketPath);
  pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
  const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(limit.count(), 1 << 30)));
  std::uint64_t count = 0;
  // Reading sets the eventfd back to zero, so several Wakes end one wait; left unread, it would
  // end every later one.
  if (n > 0 && (fds[1].revents & POLLIN)) (void)!::read(wake_, &count, sizeof count);
  bool changed = false;
  alignas(inotify_event) char events[4096];
  // Read only when something came: a wait woken by its time alone costs one system call.
  if (n > 0 && (fds[0].revents & POLLIN))
    while (::read(inotify_, events, sizeof events) > 0) changed = true;
  return changed;
}

void TSocketWait::Wake() {
  const std::uint64_t one = 1;
  if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
}

}  // namespace qv
