/*
 * Chooses the output latency and raises it when underruns repeat. Reset sets the starting value,
 * Underrun collects times in a short window, and a true result tells the caller that the frame
 * count has changed. Those times count from the last open, so the window is emptied whenever the
 * stream opens anew.
 */
#include "audio/output_latency.h"

#include <algorithm>
#include <cstdio>

namespace qv {

unsigned LatencyFloor(unsigned offeredFrames) {
  if (offeredFrames == 0) return kLatencyUntoldFrames;
  // An offer of 300 frames gives 384.
  for (unsigned step : kLatencySteps)
    if (step >= offeredFrames) return std::min(step, kLatencyCeilingFrames);
  return kLatencyCeilingFrames;
}

bool IsLatencyChoice(unsigned frames) {
  return frames == kLatencyAutomatic ||
         std::ranges::find(kLatencyChoices, frames) != std::end(kLatencyChoices);
}

std::string LatencyChoiceText(unsigned frames, double rate) {
  if (frames == kLatencyAutomatic) return "Automatic";
  char text[48];
  std::snprintf(text, sizeof text, "%u frames (%.1f ms)", frames, 1000.0 * frames / rate);
  return text;
}

std::string LatencyRaisedMessage(unsigned frames, double rate) {
  return "Output latency raised to " + LatencyChoiceText(frames, rate) + " after drop-outs";
}

void TOutputLatency::Reset(unsigned choice, unsigned offeredFrames) {
  choice_ = IsLatencyChoice(choice) ? choice : kLatencyAutomatic;
  frames_ = choice_ == kLatencyAutomatic ? LatencyFloor(offeredFrames) : choice_;
  raises_ = 0;
  Opened();
}

void TOutputLatency::Opened() { counted_ = 0; }

bool TOutputLatency::Underrun(double atSeconds) {
  if (choice_ != kLatencyAutomatic || frames_ >= kLatencyCeilingFrames || atSeconds < kSettleSeconds)
    return false;
  // One stall alone (another program's burst) is not the latency's fault: only underruns that
  // come again within the window raise it.
  if (counted_ == kUnderrunsToRaise) {
    // Drops the oldest time to make room: after underruns at 5 and 30 s, too far apart, one at 40
    // s is measured against 30 and raises the latency.
    std::copy(window_ + 1, window_ + kUnderrunsToRaise, window_);
    --counted_;
  }
  window_[counted_++] = atSeconds;
  if (counted_ < kUnderrunsToRaise || atSeconds - window_[0] > kWindowSeconds) return false;
  // The first step strictly above the present one: 512 goes to 768.
  const auto next = std::ranges::upper_bound(kLatencySteps, frames_);
  frames_ = next == std::end(kLatencySteps) ? kLatencyCeilingFrames : std::min(*next, kLatencyCeilingFrames);
  ++raises_;
  Opened();
  return true;
}

}  // namespace qv
