#pragma once
// A stereo delay of a whole number of frames, processed in place. Its memory is set aside when
// it is made, so the audio thread can change the delay (up to the capacity) without allocating.
#include <vector>

namespace qv {

// Threads: audio callback (the GUI thread makes it)
class TDelayLine {
 public:
  explicit TDelayLine(unsigned capacity = 1u << 16);
  unsigned Capacity() const { return size_; }
  // Empties the line; frames beyond the capacity are cut to it.
  void SetDelay(unsigned frames);
  unsigned Delay() const { return delay_; }
  void Process(float* left, float* right, int frames);

 private:
  std::vector<float> l_, r_;
  unsigned size_;
  unsigned delay_ = 0;
  unsigned write_ = 0;
};

}  // namespace qv
