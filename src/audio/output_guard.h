#pragma once
// The last line before the device: whatever went wrong upstream, only numbers within full scale
// reach the speakers. A sample that is no number is silence; a louder one is limited.
#include <algorithm>
#include <cmath>

namespace qv {

// Threads: any; no state (the audio callback's last guard)
inline float GuardedSample(float x) { return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f; }

}  // namespace qv
