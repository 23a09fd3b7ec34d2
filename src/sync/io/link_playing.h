#pragma once
// Whether the Link session the program is in plays, heard from its members' own broadcasts on
// Link's multicast group. Link 3.0 hands a newcomer a session's play state only when a member
// changes it (the state a member had as it was first seen came before the newcomer joined its
// session, and was dropped), so a session that already plays would start the song only at a
// member's next start.
#include <cstddef>
#include <functional>
#include <memory>

namespace qv {

// Threads: any (Plays); `changed` is called on its own thread
class TLinkPlayWatch {
 public:
  // changed: a member's session, tempo or play state changed, or a member came or went.
  explicit TLinkPlayWatch(std::function<void()> changed);
  ~TLinkPlayWatch();
  TLinkPlayWatch(const TLinkPlayWatch&) = delete;
  TLinkPlayWatch& operator=(const TLinkPlayWatch&) = delete;

  // A session of `members` nodes (the program's own among them) playing `bpm` (the session's
  // tempo as Link shows it), one of whose members plays. The program's own session is the one
  // of its tempo and size: Link shows neither its session nor its node.
  bool Plays(double bpm, std::size_t members) const;

  struct TState;

 private:
  std::shared_ptr<TState> state_;
};

}  // namespace qv
