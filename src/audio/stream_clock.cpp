#include "audio/stream_clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr double kStallNs = 200e6;
// The early margin forgets a past early callback over about this many buffers.
constexpr double kEarlyDecay = 1.0 - 1.0 / 1000.0;

}  // namespace

void TStreamClock::Reset(double sampleRate, unsigned bufferFrames, double bandwidthHz) {
  nominalNsPerFrame_ = 1e9 / sampleRate;
  nsPerFrame_ = nominalNsPerFrame_;
  bufferNs_ = bufferFrames * nominalNsPerFrame_;
  // Second-order loop, critically damped, updated once per buffer.
  const double omega = 2.0 * std::numbers::pi * bandwidthHz * bufferNs_ * 1e-9;
  b_ = std::numbers::sqrt2 * omega;
  c_ = omega * omega;
  started_ = false;
  early_ = 0;
  restarts_ = 0;
}

void TStreamClock::Restart(std::uint64_t frame, std::int64_t nowNs) {
  refFrame_ = frame;
  refNs_ = static_cast<double>(nowNs);
  ++restarts_;
}

void TStreamClock::Update(std::uint64_t frame, std::int64_t nowNs) {
  if (!started_ || frame <= refFrame_) {
    started_ = true;
    nsPerFrame_ = nominalNsPerFrame_;
    Restart(frame, nowNs);
    return;
  }
  const double frames = static_cast<double>(frame - refFrame_);
  const double predicted = refNs_ + frames * nsPerFrame_;
  const double e = static_cast<double>(nowNs) - predicted;
  if (e < -bufferNs_ / 2 || e > kStallNs) {
    Restart(frame, nowNs);  // the rate learnt so far stays
    return;
  }
  refFrame_ = frame;
  refNs_ = predicted + b_ * e;
  // The loop's period is the buffer; a callback of another size weighs by its frames.
  nsPerFrame_ += c_ * e / frames;
  // Keep the rate within a percent of the nominal one: a wild value would only be a fault.
  nsPerFrame_ = std::clamp(nsPerFrame_, nominalNsPerFrame_ * 0.99, nominalNsPerFrame_ * 1.01);
  early_ = std::max(early_ * kEarlyDecay, -e);
}

std::int64_t TStreamClock::SendTimeOfFrame(std::uint64_t frame) const {
  const double offset = (static_cast<double>(frame) - static_cast<double>(refFrame_)) * nsPerFrame_;
  return static_cast<std::int64_t>(std::llround(refNs_ + offset - bufferNs_ - early_));
}

}  // namespace qv
