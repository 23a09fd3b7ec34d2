#include "audio/stream_clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

namespace {

constexpr double kStallNs = 200e6;
// Callbacks after a new start of the line during which the device may still be filling its
// buffer: one early by half a buffer starts the line again, and none counts into the margin.
constexpr int kSettleCallbacks = 8;
// Callbacks in a row each late by more than a buffer that make a step (see Update).
constexpr int kStepCallbacks = 4;
// The early margin forgets a past early callback over about this many buffers.
constexpr double kEarlyDecay = 1.0 - 1.0 / 1000.0;
// A large block (a server refilling after a stall) keeps the events this far behind for one to
// two windows of callbacks; a block beyond kBlockCapBuffers buffers counts as that many.
constexpr int kBlockWindow = 128;
constexpr unsigned kBlockCapBuffers = 2;

}  // namespace

void TStreamClock::Reset(double sampleRate, unsigned bufferFrames, double bandwidthHz) {
  nominalNsPerFrame_ = 1e9 / sampleRate;
  nsPerFrame_ = nominalNsPerFrame_;
  bufferNs_ = bufferFrames * nominalNsPerFrame_;
  behindNs_ = bufferNs_;
  blockMax_[0] = blockMax_[1] = bufferFrames;
  blockCount_ = 0;
  blockCap_ = bufferFrames * kBlockCapBuffers;
  // Second-order loop, critically damped, updated once per buffer.
  const double omega = 2.0 * std::numbers::pi * bandwidthHz * bufferNs_ * 1e-9;
  b_ = std::numbers::sqrt2 * omega;
  c_ = omega * omega;
  started_ = false;
  early_ = 0;
  restarts_ = 0;
  steps_ = 0;
  lateRow_ = 0;
}

void TStreamClock::Restart(std::uint64_t frame, std::int64_t nowNs) {
  refFrame_ = frame;
  refNs_ = static_cast<double>(nowNs);
  ++restarts_;
  sinceRestart_ = 0;
  lateRow_ = 0;
}

void TStreamClock::Update(std::uint64_t frame, std::int64_t nowNs, unsigned blockFrames) {
  // Not the blocks that fill the device's buffer at a start.
  if (blockFrames > 0 && started_ && sinceRestart_ >= kSettleCallbacks) {
    blockMax_[0] = std::max(blockMax_[0], std::min(blockFrames, blockCap_));
    if (++blockCount_ == kBlockWindow) {
      blockMax_[1] = blockMax_[0];
      blockMax_[0] = 0;
      blockCount_ = 0;
    }
    // The blocks' own length, not the graph's buffer: a server that asks for small blocks hears
    // an event in the next block it asks for.
    behindNs_ = std::max(blockMax_[0], blockMax_[1]) * nominalNsPerFrame_;
  }
  if (!started_ || frame <= refFrame_) {
    started_ = true;
    nsPerFrame_ = nominalNsPerFrame_;
    Restart(frame, nowNs);
    return;
  }
  const double frames = static_cast<double>(frame - refFrame_);
  const double predicted = refNs_ + frames * nsPerFrame_;
  const double e = static_cast<double>(nowNs) - predicted;
  // Once settled, a callback up to a buffer early is a sound server's uneven timing, not a
  // device taking frames faster than it plays them.
  const bool settling = sinceRestart_ < kSettleCallbacks;
  if (e < -bufferNs_ / (settling ? 2 : 1) || e > kStallNs) {
    Restart(frame, nowNs);  // the rate learnt so far stays
    return;
  }
  ++sinceRestart_;
  if (e > bufferNs_) {
    if (lateRow_++ == 0) {
      rowRate_ = nsPerFrame_;
      rowLeast_ = e;
    }
    rowLeast_ = std::min(rowLeast_, e);
  } else {
    lateRow_ = 0;
  }
  refFrame_ = frame;
  refNs_ = predicted + b_ * e;
  // The loop's period is the buffer; a callback of another size weighs by its frames.
  nsPerFrame_ += c_ * e / frames;
  // Keep the rate within a percent of the nominal one: a wild value would only be a fault.
  nsPerFrame_ = std::clamp(nsPerFrame_, nominalNsPerFrame_ * 0.99, nominalNsPerFrame_ * 1.01);
  if (!settling) early_ = std::max(early_ * kEarlyDecay, -e);
  // A step: the device plays on later than before (a sound server that ran dry goes on after
  // the gap), so every callback comes late. The loop would take seconds to follow, every event
  // heard late meanwhile: the line moves by the least lateness of the row at once, and the
  // rate forgets what the row taught it.
  if (lateRow_ >= kStepCallbacks) {
    refNs_ = predicted + rowLeast_;
    nsPerFrame_ = rowRate_;
    lateRow_ = 0;
    ++steps_;
  }
}

std::int64_t TStreamClock::SendTimeOfFrame(std::uint64_t frame) const {
  const double offset = (static_cast<double>(frame) - static_cast<double>(refFrame_)) * nsPerFrame_;
  return static_cast<std::int64_t>(std::llround(refNs_ + offset - behindNs_ - early_));
}

}  // namespace qv
