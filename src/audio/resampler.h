#pragma once
// A streaming sample-rate converter for interleaved float frames: a windowed-sinc filter whose
// cutoff follows the lower of the two rates, so downsampling does not alias.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

class TResampler {
 public:
  TResampler(int channels, unsigned inRate, unsigned outRate);

  bool Passthrough() const { return in_ == out_; }
  // Appends the frames that the input so far makes complete to out.
  void Process(const float* in, std::size_t frames, std::vector<float>& out);
  // Appends the rest: after it, ceil(input frames x out / in) frames have been put out in all.
  void Flush(std::vector<float>& out);

 private:
  float Kernel(double t) const;
  void Produce(std::vector<float>& out, std::uint64_t limitFrames);

  int ch_;
  unsigned in_, out_;
  double scale_;  // cutoff as a share of the input's Nyquist frequency
  int half_;      // kernel half-width in input frames
  std::vector<float> table_;
  std::vector<float> history_;  // interleaved input; frame 0 is input frame base_
  std::int64_t base_;
  std::uint64_t inputFrames_ = 0;
  std::uint64_t produced_ = 0;  // output frames put out so far
};

}  // namespace qv
