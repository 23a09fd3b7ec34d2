#pragma once
// A place on a shared transport (frames at a sample rate, or bar, beat and tick) as a place in
// the song, and back. A box is a bar of 4/4: 16 steps, four steps a beat. Places in the song are
// counted in steps, fractions kept (a transport stands anywhere, not only on a step).
#include <cstdint>

namespace qv {

// Ticks a beat that the program gives as a transport's timebase (as most sequencers count).
constexpr double kTransportTicksPerBeat = 1920.0;

// Threads: any
// One step's length in frames at the tempo (beats a minute) and rate (frames a second).
double StepFrames(double bpm, double rate);
// The song's place at a transport frame, the tempo kept from frame 0 (the top of the song).
double StepsAtFrame(std::int64_t frame, double bpm, double rate);
// The frame where the song's place lies (rounded to the nearest frame, never before 0).
std::int64_t FrameOfSteps(double steps, double bpm, double rate);

struct TBarBeatTick {
  std::int32_t Bar = 1;     // from 1: box 0 is bar 1
  std::int32_t Beat = 1;    // 1..4
  std::int32_t Tick = 0;    // 0..ticksPerBeat-1
  double BarStartTick = 0;  // the ticks before this bar
  friend bool operator==(const TBarBeatTick&, const TBarBeatTick&) = default;
};

// The bar, beat and tick of a place in the song (a place before the top is the top).
TBarBeatTick BarBeatTickOf(double steps, double ticksPerBeat = kTransportTicksPerBeat);
// The song's place at a bar, beat and tick a timebase gives, with its own beats a bar (a bar
// of another length counts its own beats: the steps follow the beats, not the bars). Bars and
// beats below 1, or no beats a bar, read as the top.
double StepsOfBarBeatTick(std::int32_t bar, std::int32_t beat, double tick, double ticksPerBeat,
                          double beatsPerBar);

}  // namespace qv
