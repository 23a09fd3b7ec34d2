#pragma once
// Releasing what the audio thread may still use: the GUI thread publishes the new object, then
// keeps the old one until the audio thread has begun a block after the publish. The wait for
// that is bounded; a stalled device leaves the old object queued, released at a later Collect.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class TAudioHandoff {
 public:
  // GUI thread, after the atomic publish of the successor.
  void Retire(std::shared_ptr<const void> old);
  // GUI thread: releases what the audio thread has let go of.
  void Collect();
  std::size_t Pending() const { return retired_.size(); }
  // Any thread: blocks are under way (a stream renders and does not rest).
  bool BlocksRun() const { return running_.load() && !resting_.load(); }

  // The engine, from whichever thread opens and closes its stream: a stream renders (while false,
  // nothing is in use and Retire releases at once; what was queued goes at the next Collect).
  void SetStreamRunning(bool running) { running_.store(running); }
  // The engine's thread: the stream rests (no block runs until it is cleared again, before the
  // stream starts), so Retire need not wait for one.
  void SetResting(bool resting) { resting_.store(resting); }

  // Audio thread, around each block.
  std::uint64_t BeginBlock() const { return epoch_.load(); }
  void EndBlock(std::uint64_t seen) { ack_.store(seen); }

 private:
  std::atomic<std::uint64_t> epoch_{0};
  std::atomic<std::uint64_t> ack_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> resting_{false};
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const void>>> retired_;
};

}  // namespace qv
