#pragma once
// Where an event stamped on the send clock falls in a block: the nearest frame, so that a clock
// that rounds a nanosecond either way does not move it.
#include <cmath>
#include <cstdint>
#include <limits>

namespace qv {

// The stamp of a live event (midi/live_send.h): it belongs to no frame and sounds at the head of
// the next block rendered (after what is due before it in its queue).
inline constexpr std::int64_t kStampNow = std::numeric_limits<std::int64_t>::min();

// Threads: any; no state
inline long long FrameOffset(std::int64_t timeNs, std::int64_t windowStartNs, double nsPerFrame) {
  if (timeNs == kStampNow) return 0;
  return std::llround(static_cast<double>(timeNs - windowStartNs) / nsPerFrame);
}

}  // namespace qv
