/*
 * Keeps a table of the Link nodes heard on the multicast group and answers from it whether a
 * session of a given tempo and size plays. One thread owns the receiving: it waits on the socket,
 * parses each datagram into the table and calls the callback when the table's news warrants it.
 * Queries come from other threads and meet that thread only at the mutex around the table. The
 * destructor raises the quit flag, wakes the thread through an eventfd and joins it before the
 * descriptors are closed.
 */
#include "sync/io/link_playing.h"

#include <ableton/discovery/v1/Messages.hpp>
#include <ableton/link/NodeState.hpp>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "platform/steady_clock_ns.h"

namespace qv {
namespace {

constexpr const char* kLinkGroup = "224.76.78.75";  // Link's discovery group and port
constexpr std::uint16_t kLinkPort = 20808;
constexpr std::int64_t kRescanNs = 5'000'000'000;  // interfaces that came up since are joined

struct TMember {
  ableton::link::SessionId Session;
  std::int64_t MicrosPerBeat = 0;
  bool Playing = false;
  std::int64_t UntilNs = 0;  // its broadcast's time to live
  // UntilNs is left out: a broadcast that only renews its time to live is no news.
  bool operator==(const TMember& o) const {
    return Session == o.Session && MicrosPerBeat == o.MicrosPerBeat && Playing == o.Playing;
  }
};

// The group on every IPv4 interface that takes multicast, as Link's own scanner joins it.
void JoinGroup(int fd) {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return;
  for (ifaddrs* i = all; i; i = i->ifa_next) {
    // An interface may have no address at all, so the null test must come before the family is
    // read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST))
      continue;
    ip_mreq m{};
    inet_pton(AF_INET, kLinkGroup, &m.imr_multiaddr);
    m.imr_interface = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
    setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);  // already joined: refused, as wanted
  }
  freeifaddrs(all);
}

}  // namespace

struct TLinkPlayWatch::TState {
  std::function<void()> changed;
  int socket = -1, wake = -1;
  std::atomic<bool> quit{false};
  mutable std::mutex mutex;
  std::map<ableton::link::NodeId, TMember> members;  // under mutex
  std::thread thread;

  void Run() {
    pthread_setname_np(pthread_self(), "qv link watch");
    // Zero makes the first pass join the groups at once, before the first poll.
    std::int64_t rescanAt = 0;
    std::array<std::uint8_t, ableton::discovery::v1::kMaxMessageSize> buffer{};
    while (!quit.load()) {
      const std::int64_t now = SteadyNowNs();
      if (now >= rescanAt) {
        JoinGroup(socket);
        rescanAt = now + kRescanNs;
      }
      pollfd fds[2] = {{socket, POLLIN, 0}, {wake, POLLIN, 0}};
      // The timeout, 5000 ms, brings a silent network round to the next rescan. The wake
      // descriptor is never read, since it is written only after quit is set and the loop then
      // ends.
      if (poll(fds, 2, static_cast<int>(kRescanNs / 1'000'000)) <= 0 || (fds[1].revents & POLLIN)) continue;
      const ssize_t n = recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
      // Heard has released the mutex by the time changed runs, so the callback may call Plays
      // without a deadlock.
      if (n > 0 && Heard(buffer.data(), buffer.data() + n) && changed) changed();
    }
  }

  // One broadcast; true when what it tells is news.
  bool Heard(const std::uint8_t* begin, const std::uint8_t* end) {
    namespace v1 = ableton::discovery::v1;
    try {
      const auto [header, payload] = v1::parseMessageHeader<ableton::link::NodeId>(begin, end);
      const std::int64_t now = SteadyNowNs();
      std::lock_guard lock(mutex);
      bool news = std::erase_if(members, [&](const auto& m) { return m.second.UntilNs < now; }) > 0;
      // The erase stands left of the ||, so the leaving node is removed even when an expired one
      // has already made news.
      if (header.messageType == v1::kByeBye) return members.erase(header.ident) > 0 || news;
      if (header.messageType != v1::kAlive && header.messageType != v1::kResponse) return news;
      const auto node = ableton::link::NodeState::fromPayload(header.ident, payload, end);
      const TMember m{node.sessionId, node.timeline.tempo.microsPerBeat().count(), node.startStopState.isPlaying,
                      now + std::int64_t{header.ttl} * 1'000'000'000};
      auto [it, made] = members.try_emplace(header.ident, m);
      // try_emplace leaves a known node's old entry in place, so the comparison sees old against
      // new; the assignment after it then renews UntilNs even without news.
      news = news || made || !(it->second == m);
      it->second = m;
      return news;
    } catch (const std::exception&) {
      return false;  // not Link's, or not whole
    }
  }
};

TLinkPlayWatch::TLinkPlayWatch(std::function<void()> changed) : state_(std::make_shared<TState>()) {
  state_->changed = std::move(changed);
  state_->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  state_->wake = eventfd(0, EFD_CLOEXEC);
  // On a failure here or at the bind no thread starts, the table stays empty and Plays answers
  // false.
  if (state_->socket < 0 || state_->wake < 0) return;
  const int on = 1;
  setsockopt(state_->socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // beside Link's own
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(kLinkPort);
  inet_pton(AF_INET, kLinkGroup, &at.sin_addr);
  if (bind(state_->socket, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return;
  // The thread holds a bare pointer to the state, which holds because the destructor joins it
  // before letting the state go.
  state_->thread = std::thread([s = state_.get()] { s->Run(); });
}

TLinkPlayWatch::~TLinkPlayWatch() {
  // Set before the write, so the woken thread finds it true at the loop's test.
  state_->quit.store(true);
  if (state_->thread.joinable()) {
    const std::uint64_t one = 1;
    (void)!write(state_->wake, &one, sizeof one);
    state_->thread.join();
  }
  if (state_->socket >= 0) close(state_->socket);
  if (state_->wake >= 0) close(state_->wake);
}

bool TLinkPlayWatch::Plays(double bpm, std::size_t members) const {
  if (bpm <= 0) return false;
  // Tempos are compared as whole microseconds per beat, the unit the members are stored in: 120
  // bpm gives 500000, 128 bpm gives 468750.
  const std::int64_t micros = std::llround(60e6 / bpm);
  std::lock_guard lock(state_->mutex);
  struct TSession {
    std::size_t Members = 0;
    bool Playing = false;
  };
  std::map<ableton::link::SessionId, TSession> sessions;
  for (const auto& [node, m] : state_->members) {
    if (m.MicrosPerBeat != micros) continue;
    TSession& s = sessions[m.Session];
    ++s.Members;
    s.Playing = s.Playing || m.Playing;
  }
  // With members 3, a session of three nodes counts if one of them plays; a playing session of two
  // at the same tempo does not.
  for (const auto& [id, s] : sessions)
    if (s.Members == members && s.Playing) return true;
  return false;
}

}  // namespace qv
