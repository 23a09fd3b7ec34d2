/*
 * Converts the rate by weighing stored input frames with a tabulated windowed sinc. Process
 * appends input to the history, and Produce puts out each frame whose whole kernel span has
 * arrived, then drops the input that is no longer needed. Flush comes last, padding with silence
 * to release the tail. Equal rates bypass the filter and copy straight through.
 */
#include "audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {
namespace {

constexpr int kTableSteps = 512;  // kernel samples per input frame
constexpr double kTaps = 16.0;    // zero crossings on each side at the full cutoff

double Sinc(double x) { return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }

double Blackman(double x) {  // x in -1..1
  const double a = std::numbers::pi * (x + 1.0);
  return 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a);
}

}  // namespace

TResampler::TResampler(int channels, unsigned inRate, unsigned outRate)
    : ch_(std::max(channels, 1)), in_(std::max(inRate, 1u)), out_(std::max(outRate, 1u)) {
  // Halving the rate gives 0.475, so the kernel widens to 34 input frames a side; raising it gives
  // 0.95 and 17.
  scale_ = std::min(1.0, static_cast<double>(out_) / in_) * 0.95;
  half_ = static_cast<int>(std::ceil(kTaps / scale_));
  // The extra entries hold zeros, so interpolation at the kernel's edge has a right-hand
  // neighbour.
  table_.resize(static_cast<std::size_t>(half_) * kTableSteps + 2);
  for (std::size_t i = 0; i < table_.size(); ++i) {
    const double t = static_cast<double>(i) / kTableSteps;
    table_[i] = t >= half_ ? 0.0f : static_cast<float>(scale_ * Sinc(scale_ * t) * Blackman(t / half_));
  }
  // Silence before the first frame, so the first output frame sits on input frame 0.
  history_.assign(static_cast<std::size_t>(half_) * ch_, 0.0f);
  base_ = -half_;
}

float TResampler::Kernel(double t) const {
  // The kernel is symmetric, so the table holds one side only.
  const double x = std::fabs(t) * kTableSteps;
  const auto i = static_cast<std::size_t>(x);
  if (i + 1 >= table_.size()) return 0.0f;
  const float f = static_cast<float>(x - static_cast<double>(i));
  return table_[i] + (table_[i + 1] - table_[i]) * f;
}

void TResampler::Produce(std::vector<float>& out, std::uint64_t limitFrames) {
  const std::int64_t available = base_ + static_cast<std::int64_t>(history_.size() / ch_);
  while (produced_ < limitFrames) {
    // Output frame n sits at input position n x in / out, kept exact as a fraction.
    const std::uint64_t num = produced_ * in_;
    // From 48000 to 44100, output frame 1 has centre 1 and fraction 3900/44100, about 0.088.
    const auto center = static_cast<std::int64_t>(num / out_);
    const double frac = static_cast<double>(num % out_) / out_;
    // The kernel reads up to centre + half_, so this frame waits for more input.
    if (center + half_ >= available) break;
    const std::size_t at = out.size();
    out.resize(at + ch_, 0.0f);
    for (std::int64_t k = center - half_ + 1; k <= center + half_; ++k) {
      const float w = Kernel(static_cast<double>(k - center) - frac);
      const float* frame = &history_[static_cast<std::size_t>(k - base_) * ch_];
      for (int c = 0; c < ch_; ++c) out[at + c] += w * frame[c];
    }
    ++produced_;
  }
  // Drop what no later output frame reaches.
  const auto nextCenter = static_cast<std::int64_t>(produced_ * in_ / out_);
  // The next output reads from this frame on; base_ moves with the erase to keep indexes true.
  const std::int64_t keepFrom = std::min(nextCenter - half_ + 1, available);
  if (keepFrom > base_) {
    history_.erase(history_.begin(),
                   history_.begin() + static_cast<std::ptrdiff_t>((keepFrom - base_) * ch_));
    base_ = keepFrom;
  }
}

void TResampler::Process(const float* in, std::size_t frames, std::vector<float>& out) {
  if (Passthrough()) {
    out.insert(out.end(), in, in + frames * ch_);
    return;
  }
  history_.insert(history_.end(), in, in + frames * ch_);
  inputFrames_ += frames;
  Produce(out, UINT64_MAX);
}

void TResampler::Flush(std::vector<float>& out) {
  if (Passthrough()) return;
  history_.insert(history_.end(), static_cast<std::size_t>(half_ + 1) * ch_, 0.0f);
  // Rounded up: 100 frames from 48000 to 44100 make 92. The limit stops the padding from yielding
  // extra frames.
  const std::uint64_t total = (inputFrames_ * out_ + in_ - 1) / in_;
  Produce(out, total);
}

}  // namespace qv
