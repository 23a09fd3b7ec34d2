#include "audio/io/audio_handoff.h"

#include <chrono>
#include <thread>

namespace qv {
namespace {

// Several device buffers; a device that takes longer has stalled.
constexpr auto kAckWait = std::chrono::milliseconds(250);

}  // namespace

void TAudioHandoff::Retire(std::shared_ptr<const void> old) {
  const std::uint64_t epoch = ++epoch_;
  if (!old) return;
  if (!BlocksRun()) {
    ack_.store(epoch);
    return;  // no block can be under way: old goes now
  }
  retired_.emplace_back(epoch, std::move(old));
  const auto deadline = std::chrono::steady_clock::now() + kAckWait;
  while (ack_.load() < epoch && StreamRuns() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Collect();
}

void TAudioHandoff::Collect() {
  const std::uint64_t ack = BlocksRun() ? ack_.load() : epoch_.load();
  std::erase_if(retired_, [ack](const auto& r) { return r.first <= ack; });
}

}  // namespace qv
