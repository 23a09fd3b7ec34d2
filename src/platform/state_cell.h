#pragma once
// One object's state as one value, moved only along the transitions its table allows. Several
// threads may read it and move it: a move is one compare-and-swap, so two movers never both
// win from the same state, and a refused move changes nothing. Every access is sequentially
// consistent: a device stream's gate is shut against a callback's count of itself (each reads
// the other after its own write), which needs one order of all four.
#include <atomic>

namespace qv {

// Threads: any (each owner names who moves its state).
template <typename E, bool (*Legal)(E from, E to)>
class TStateCell {
 public:
  explicit TStateCell(E initial) : state_(initial) {}
  TStateCell(const TStateCell&) = delete;
  TStateCell& operator=(const TStateCell&) = delete;

  E Now() const { return state_.load(); }
  // Moves from whatever state holds now to `to`. Staying in a state is no transition and always
  // succeeds. False, with nothing changed, when the table has no such transition; was gets the
  // state it held before (or holds still).
  bool Become(E to, E* was = nullptr) {
    E from = state_.load();
    do {
      if (was) *was = from;
      if (from == to) return true;
      if (!Legal(from, to)) return false;
    } while (!state_.compare_exchange_weak(from, to));
    return true;
  }
  // Moves only from `from`: false when another state holds (or the table has no such move).
  bool Move(E from, E to) {
    if (!Legal(from, to)) return false;
    return state_.compare_exchange_strong(from, to);
  }

 private:
  std::atomic<E> state_;
};

}  // namespace qv
