// The transport as a leader outside the program moves it (sync): place, tempo and steps.
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <cmath>

#include "sequencer/io/sequencer_clock.h"
#include "sequencer/ui/transport_part.h"
#include "sequencer/ui/transport_parts.h"

namespace qv {

void TTransportPart::Locate(std::int64_t songStep) {
  if (parts_) parts_->Clock.Sequencer().Locate(songStep);
}

void TTransportPart::FollowTempo(double bpm) {
  // Rounding to tenths comes before the split, so the digits carry properly: 120.26 becomes 1203,
  // shown as 120 and 3.
  const int tenthsAll = std::clamp(static_cast<int>(std::lround(bpm * 10)), kBPMWholeMin * 10, kBPMWholeMax * 10 + 9);
  {
    // Unblocked, each setValue that changes a box would run UpdateBPM, applying a half-set tempo
    // inside an edit scope. ApplyTempo runs once below, when both boxes are right.
    const QSignalBlocker b1(upDBPM1_), b2(upDBPM2_);
    upDBPM1_->setValue(tenthsAll / 10);
    upDBPM2_->setValue(tenthsAll % 10);
  }
  ApplyTempo();
}

void TTransportPart::SetLeaderSteps(bool on) {
  if (parts_) parts_->Clock.SetLeaderSteps(on);
}

void TTransportPart::LeaderStep(std::int64_t atNs) {
  if (parts_) parts_->Clock.LeaderStep(atNs);
}

}  // namespace qv
