/*
 * Works out clock places with one rounding each, packs song positions into 7-bit bytes, and
 * measures a leader's tempo. TClockTempo keeps recent clock times in a ring, and its tempo is the
 * span from oldest to newest shared among the gaps.
 */
#include "sync/midi_clock.h"

#include <algorithm>
#include <cmath>

#include "sync/sync_leader.h"

namespace qv {
namespace {

// Nearest whole of num / den for den > 0, halves away from zero.
std::int64_t DivNearest(__int128 num, __int128 den) {
  // Division truncates toward zero, so negatives are mirrored: 7/2 gives 4, -7/2 gives -4.
  const __int128 q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
  return static_cast<std::int64_t>(q);
}

}  // namespace

std::int64_t StepNsOfBpm(double bpm) { return bpm > 0 ? std::llround(60e9 / (bpm * kSyncStepsPerBeat)) : 0; }

double StepFrames(std::int64_t stepNs, int rate) { return static_cast<double>(stepNs) * rate / 1e9; }

std::int64_t ClockNs(std::int64_t startNs, std::int64_t stepNs, std::int64_t k) {
  return startNs + DivNearest(static_cast<__int128>(k) * stepNs, kClocksPerStep);
}

std::int64_t ClockFrames(std::int64_t stepNs, int rate, std::int64_t k) {
  // At 125 ms steps and 48000 frames the product outgrows 64 bits after about 1.5 million clocks.
  return DivNearest(static_cast<__int128>(k) * stepNs * rate, static_cast<__int128>(kClocksPerStep) * 1'000'000'000);
}

std::array<std::uint8_t, 3> SongPositionBytes(std::int64_t songStep) {
  const auto beats = static_cast<int>(std::clamp<std::int64_t>(songStep, 0, kMaxSongPosition));
  // Low seven bits first: step 300 gives 44, 2.
  return {kMidiSongPosition, static_cast<std::uint8_t>(beats & 0x7F), static_cast<std::uint8_t>(beats >> 7)};
}

std::int64_t SongStepOfPosition(std::uint8_t lsb, std::uint8_t msb) {
  if (lsb > 0x7F || msb > 0x7F) return -1;
  return std::int64_t{msb} << 7 | lsb;
}

void TClockTempo::Clock(std::int64_t atNs) {
  // Forgets the old times, or the silence would count as one long gap.
  if (count_ > 0 && atNs - last_ > kStoppedNs) count_ = 0;
  if (count_ == 0) next_ = 0;
  times_[static_cast<std::size_t>(next_)] = atNs;
  next_ = (next_ + 1) % static_cast<int>(times_.size());
  count_ = std::min(count_ + 1, static_cast<int>(times_.size()));
  last_ = atNs;
}

std::int64_t TClockTempo::StepNs() const {
  if (count_ < 2) return 0;
  const int n = static_cast<int>(times_.size());
  // Adding n keeps the index from going negative; in a full ring the oldest is at next_.
  const std::int64_t first = times_[static_cast<std::size_t>((next_ - count_ + n) % n)];
  // 25 clocks have 24 gaps: 500 ms across them gives a 125 ms step.
  return DivNearest(static_cast<__int128>(last_ - first) * kClocksPerStep, count_ - 1);
}

double TClockTempo::Bpm() const {
  const std::int64_t step = StepNs();
  return step > 0 ? StepBpm(step) : 0.0;
}

}  // namespace qv
