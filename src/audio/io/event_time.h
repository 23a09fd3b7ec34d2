#pragma once
// Where an event stamped on the send clock falls in a block: the nearest frame, so that a clock
// that rounds a nanosecond either way does not move it.
#include <cmath>
#include <cstdint>

namespace qv {

// Threads: any; no state
inline long long FrameOffset(std::int64_t timeNs, std::int64_t windowStartNs, double nsPerFrame) {
  return std::llround(static_cast<double>(timeNs - windowStartNs) / nsPerFrame);
}

}  // namespace qv
