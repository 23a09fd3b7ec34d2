#pragma once
// MIDI clock out as timed messages: what the song's news (start, steps, tempo, stop) sends, and
// the queue a sender keeps until each message is due.
//
// The clocks of a stretch played at one tempo are placed from its first step (the anchor): clock
// n of the stretch is due at anchor + n x step / 6, so the clock is the steps' own and nothing
// accumulates. A step off that grid (a new tempo, a pause the program held) starts a new stretch.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

struct TClockMsg {
  std::array<std::uint8_t, 3> Bytes{};
  std::uint8_t Length = 1;
  std::int64_t AtNs = 0;       // due, on the steady clock
  std::uint32_t Stretch = 0;   // the stretch it belongs to
  std::int64_t Index = -1;     // its clock's index in the stretch (-1: placed by AtNs alone)
  std::int64_t AnchorNs = 0;   // the stretch's clock 0
  std::int64_t StepNs = 0;     // the stretch's step
  std::uint8_t Status() const { return Bytes[0]; }
};

// At most what one piece of news sends: a step's six clocks, or Song Position, Continue.
struct TClockBatch {
  std::array<TClockMsg, 8> Msgs;
  std::size_t Count = 0;
  void Add(const TClockMsg& m) {
    if (Count < Msgs.size()) Msgs[Count++] = m;
  }
};

// Threads: the caller's (the song's news, one at a time)
class TClockPlan {
 public:
  // The song plays from songStep, its first step due at atNs: Start from the top, else the
  // Song Position Pointer and Continue, placed where the first clock is.
  TClockBatch Started(std::int64_t songStep, std::int64_t atNs, bool fromTop, std::int64_t stepNs);
  // A step sounds at atNs: its six clocks.
  TClockBatch Step(std::int64_t atNs);
  // The step's length changes: the next step begins a new stretch.
  void Tempo(std::int64_t stepNs);
  // Stop or Pause: Stop, due now.
  TClockBatch Stopped(std::int64_t nowNs);
  bool Playing() const { return playing_; }

 private:
  void Anchor(std::int64_t atNs);
  bool playing_ = false;
  bool fresh_ = false;  // the next step begins a stretch
  std::uint32_t stretch_ = 0;
  std::int64_t anchorNs_ = 0;
  std::int64_t stepNs_ = 0;
  std::int64_t stepsDone_ = 0;  // steps of the stretch sent so far
};

// What a sender holds until it is due, in order. A Stop drops the clocks due after it (the rest
// of a step that is no longer played). Fixed room: nothing allocates (the JACK cycle uses it).
class TClockQueue {
 public:
  static constexpr std::size_t kRoom = 128;
  // False when full (the message is dropped).
  bool Push(const TClockMsg& m);
  bool Empty() const { return count_ == 0; }
  const TClockMsg& Front() const { return ring_[head_]; }
  void Pop();
  std::size_t Size() const { return count_; }

 private:
  std::array<TClockMsg, kRoom> ring_{};
  std::size_t head_ = 0, count_ = 0;
};

}  // namespace qv
