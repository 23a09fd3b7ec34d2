#include "sync/clock_follow.h"

#include <cmath>

namespace qv {
namespace {

// A tempo told once it moved by a twentieth of a beat a minute: the display shows tenths.
constexpr double kTempoStep = 0.05;

}  // namespace

TFollow TClockFollow::Message(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::int64_t atNs) {
  TFollow f;
  switch (status) {
    case kMidiClock: {
      tempo_.Clock(atNs);
      heardNs_ = atNs;
      if (running_ && (lost_ || clocks_ == 0)) {
        // The first clock after Start or Continue, or the clock back after it stopped: the song
        // plays (on), this clock its step.
        lost_ = false;
        clocks_ = 1;
        return {EFollow::Start, position_++, atNs, 0};
      }
      const double bpm = tempo_.Bpm();
      if (bpm > 0 && std::abs(bpm - shownBpm_) >= kTempoStep) tempoDue_ = true;
      if (running_ && clocks_++ % kClocksPerStep == 0) {
        f = {EFollow::Step, position_++, atNs, 0};
        return f;
      }
      if (tempoDue_ && bpm > 0) {
        tempoDue_ = false;
        shownBpm_ = bpm;
        f = {EFollow::Tempo, 0, 0, bpm};
      }
      return f;
    }
    case kMidiStart:
    case kMidiContinue:
      // The first clock after it starts the song with its first step.
      running_ = true;
      lost_ = false;
      heardNs_ = atNs;
      clocks_ = 0;
      if (status == kMidiStart) position_ = 0;
      return f;
    case kMidiStop:
      running_ = false;
      return {EFollow::Stop, position_, atNs, 0};
    case kMidiSongPosition: {
      const std::int64_t at = SongStepOfPosition(data1, data2);
      if (at < 0 || running_) return f;  // a position is taken while stopped only
      position_ = at;
      return {EFollow::Locate, at, atNs, 0};
    }
    default:
      return f;
  }
}

TFollow TClockFollow::Check(std::int64_t nowNs) {
  if (!running_ || lost_ || nowNs - heardNs_ <= TClockTempo::kStoppedNs) return {};
  lost_ = true;
  return {EFollow::Lost, position_, nowNs, 0};
}

}  // namespace qv
