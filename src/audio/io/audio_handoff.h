#pragma once
// Releasing what the audio thread may still use: the GUI thread publishes the new object, then
// keeps the old one until the audio thread has begun a block after the publish. The wait for
// that is bounded; a stalled device leaves the old object queued, released at a later Collect.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/io/engine_state.h"

namespace qv {

class TAudioHandoff {
 public:
  // engine: the state of the engine whose callbacks render (null: none, nothing is ever in use).
  explicit TAudioHandoff(const TEngineState* engine = nullptr) : engine_(engine) {}

  // Threads: GUI
  // After the atomic publish of the successor.
  void Retire(std::shared_ptr<const void> old);
  // Releases what the audio thread has let go of.
  void Collect();
  std::size_t Pending() const { return retired_.size(); }

  // Threads: any
  // Blocks are under way: the engine's stream runs and does not rest. Without a running stream
  // nothing is in use and Retire releases at once (what was queued goes at the next Collect); a
  // resting one runs no block until it has left the rest, so Retire need not wait for one.
  bool BlocksRun() const { return engine_ && BlocksMayRun(engine_->Now()); }

  // Threads: audio callback (or the engine feeder, holding the render token)
  // Around each block.
  std::uint64_t BeginBlock() const { return epoch_.load(); }
  void EndBlock(std::uint64_t seen) { ack_.store(seen); }

 private:
  std::atomic<std::uint64_t> epoch_{0};
  std::atomic<std::uint64_t> ack_{0};
  bool StreamRuns() const { return engine_ && qv::StreamRuns(engine_->Now()); }

  const TEngineState* engine_;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const void>>> retired_;
};

}  // namespace qv
