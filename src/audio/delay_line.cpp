/*
 * Delays two channels through a pair of rings that share one write position.
 */
#include "audio/delay_line.h"

#include <algorithm>

namespace qv {

// One slot more than the capacity, so the longest delay reads a slot not yet overwritten.
TDelayLine::TDelayLine(unsigned capacity) : l_(capacity + 1), r_(capacity + 1), size_(capacity + 1) {}

void TDelayLine::SetDelay(unsigned frames) {
  delay_ = std::min(frames, size_ - 1);
  std::fill(l_.begin(), l_.end(), 0.0f);
  std::fill(r_.begin(), r_.end(), 0.0f);
  write_ = 0;
}

void TDelayLine::Process(float* left, float* right, int frames) {
  if (delay_ == 0) return;
  for (int i = 0; i < frames; ++i) {
    l_[write_] = left[i];
    r_[write_] = right[i];
    // Wraps backwards: with 5 slots, delay 3 and write_ 1, it reads slot 3.
    const unsigned read = write_ >= delay_ ? write_ - delay_ : write_ + size_ - delay_;
    left[i] = l_[read];
    right[i] = r_[read];
    write_ = write_ + 1 == size_ ? 0 : write_ + 1;
  }
}

}  // namespace qv
