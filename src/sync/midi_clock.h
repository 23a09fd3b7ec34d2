#pragma once
// The clock's arithmetic: a step's length, the MIDI clock's places in a play (six clocks a step,
// 24 a beat), the Song Position Pointer, and a leader's tempo read from its clock's times.
// Every place is computed from its index and the play's start, never by adding periods, so no
// rounding accumulates however long the song plays.
#include <array>
#include <cstdint>

namespace qv {

constexpr int kClocksPerStep = 6;
constexpr int kClocksPerBeat = 24;

// The system real-time and common messages of the clock.
constexpr std::uint8_t kMidiClock = 0xF8;
constexpr std::uint8_t kMidiStart = 0xFA;
constexpr std::uint8_t kMidiContinue = 0xFB;
constexpr std::uint8_t kMidiStop = 0xFC;
constexpr std::uint8_t kMidiSongPosition = 0xF2;

// One step of the step timer (whole milliseconds) in nanoseconds.
constexpr std::int64_t StepNs(int intervalMs) { return std::int64_t{intervalMs} * 1'000'000; }
// The tempo a step of that length plays, in beats a minute.
constexpr double StepBpm(std::int64_t stepNs) { return 60e9 / (static_cast<double>(stepNs) * 4); }
// The step's length a tempo gives, to the nearest ns (StepBpm's inverse for whole ms).
std::int64_t StepNsOfBpm(double bpm);
// A step's length in frames at that rate (not a whole number in general).
double StepFrames(std::int64_t stepNs, int rate);

// Clock k of a play whose clock 0 is at startNs: startNs + k * stepNs / 6, to the nearest ns.
std::int64_t ClockNs(std::int64_t startNs, std::int64_t stepNs, std::int64_t k);
// The same place as frames after clock 0's frame, to the nearest frame.
std::int64_t ClockFrames(std::int64_t stepNs, int rate, std::int64_t k);

// A place in the song (sync_leader.h: slot x 16 + step) and its box and step.
constexpr std::int64_t SongStepOf(int slot, int step) { return std::int64_t{slot} * 16 + step; }

// The Song Position Pointer counts MIDI beats (six clocks, one step of this grid) in 14 bits.
constexpr int kMaxSongPosition = 0x3FFF;
std::array<std::uint8_t, 3> SongPositionBytes(std::int64_t songStep);  // clamped to 14 bits
// The song step of a Song Position Pointer's two data bytes (-1: a data byte above 127).
std::int64_t SongStepOfPosition(std::uint8_t lsb, std::uint8_t msb);

// A leader's tempo from its clocks: the mean spacing over the last beat's clocks (24), so a
// clock that wavers a little moves the tempo a little. A clock not heard for more than a second
// has stopped; the next one starts the count afresh.
class TClockTempo {
 public:
  static constexpr std::int64_t kStoppedNs = 1'000'000'000;
  void Clock(std::int64_t atNs);
  void Reset() { count_ = 0; }
  // Beats a minute; 0 until two clocks were heard.
  double Bpm() const;
  // The step's length the clocks give (six clocks), 0 until two clocks were heard.
  std::int64_t StepNs() const;
  bool Stopped(std::int64_t nowNs) const { return count_ == 0 || nowNs - last_ > kStoppedNs; }
  std::int64_t LastNs() const { return last_; }

 private:
  std::array<std::int64_t, kClocksPerBeat + 1> times_{};
  int count_ = 0;  // clocks kept, up to times_.size()
  int next_ = 0;   // where the next one goes
  std::int64_t last_ = 0;
};

}  // namespace qv
