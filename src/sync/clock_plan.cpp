/*
 * Turns the song's start, steps, tempo changes and stop into timed MIDI messages, and keeps such
 * messages in a ring until they are taken. Started must come before Step, which gives an empty
 * batch while nothing plays. Both stamp their messages with the current stretch, whose anchor and
 * step length fix each clock's time.
 */
#include "sync/clock_plan.h"

#include <cstdlib>

#include "sync/midi_clock.h"

namespace qv {
namespace {

TClockMsg Single(std::uint8_t status, std::int64_t atNs) {
  TClockMsg m;
  m.Bytes = {status, 0, 0};
  m.Length = 1;
  m.AtNs = atNs;
  return m;
}

}  // namespace

void TClockPlan::Anchor(std::int64_t atNs) {
  ++stretch_;
  fresh_ = false;
  anchorNs_ = atNs;
  stepsDone_ = 0;
}

TClockBatch TClockPlan::Started(std::int64_t songStep, std::int64_t atNs, bool fromTop, std::int64_t stepNs) {
  TClockBatch out;
  playing_ = true;
  stepNs_ = stepNs;
  Anchor(atNs);
  const auto placed = [&](TClockMsg m) {
    m.Stretch = stretch_;
    m.Index = 0;
    m.AnchorNs = anchorNs_;
    m.StepNs = stepNs_;
    out.Add(m);
  };
  if (fromTop) {
    placed(Single(kMidiStart, atNs));
  } else {
    TClockMsg spp = Single(kMidiSongPosition, atNs);
    spp.Bytes = SongPositionBytes(songStep);
    spp.Length = 3;
    placed(spp);
    placed(Single(kMidiContinue, atNs));
  }
  return out;
}

TClockBatch TClockPlan::Step(std::int64_t atNs) {
  TClockBatch out;
  if (!playing_ || stepNs_ <= 0) return out;
  // Within half a clock of where the stretch puts it: the same grid.
  const std::int64_t expected = anchorNs_ + stepsDone_ * stepNs_;
  // With a step of 120 ms the tolerance is 10 ms: a step 10 ms off keeps the grid, one 11 ms off
  // anchors anew. After a tempo change the expected time mixes old steps with the new length, so
  // fresh_ decides alone.
  if (fresh_ || std::llabs(atNs - expected) > stepNs_ / (2 * kClocksPerStep)) Anchor(atNs);
  for (int j = 0; j < kClocksPerStep; ++j) {
    TClockMsg m = Single(kMidiClock, 0);
    m.Stretch = stretch_;
    // The third step of a stretch gets 12 to 17.
    m.Index = stepsDone_ * kClocksPerStep + j;
    m.AnchorNs = anchorNs_;
    m.StepNs = stepNs_;
    m.AtNs = ClockNs(anchorNs_, stepNs_, m.Index);
    out.Add(m);
  }
  ++stepsDone_;
  return out;
}

void TClockPlan::Tempo(std::int64_t stepNs) {
  if (stepNs == stepNs_) return;
  stepNs_ = stepNs;
  fresh_ = true;
}

TClockBatch TClockPlan::Stopped(std::int64_t nowNs) {
  TClockBatch out;
  if (!playing_) return out;
  playing_ = false;
  out.Add(Single(kMidiStop, nowNs));
  return out;
}

bool TClockQueue::Push(const TClockMsg& m) {
  if (m.Status() == kMidiStop) {
    // Keep what was due before the Stop, in order.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      const TClockMsg& q = ring_[(head_ + i) % kRoom];
      // kept never passes i, so compacting in place overwrites no entry still to be read.
      if (q.Status() != kMidiClock || q.AtNs <= m.AtNs) ring_[(head_ + kept++) % kRoom] = q;
    }
    count_ = kept;
  }
  // Checked after the Stop has dropped its clocks, so these make room for it.
  if (count_ == kRoom) return false;
  ring_[(head_ + count_) % kRoom] = m;
  ++count_;
  return true;
}

void TClockQueue::Pop() {
  if (count_ == 0) return;
  head_ = (head_ + 1) % kRoom;
  --count_;
}

}  // namespace qv
