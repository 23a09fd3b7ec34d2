#pragma once
// A dense song for the export's tests and benchmarks: the four note tracks play seventh chords
// on every step, on channels 1 to 4 with strings that ring on, and the
// eight beat tracks a drum each on every other step: hundreds of voices at once.
#include <string>

#include "song/song_types.h"

namespace qvtest {

// boxes: how many times through the one box of 16 steps (at 120 beats a minute, 2 s each).
inline qv::TProject DenseSong(int boxes) {
  qv::TProject s;
  s.BPMWhole = 120;
  s.BPMTenths = 0;
  s.RepeatCount = boxes;
  s.StopDelay = 0;
  for (int k = 0; k < qv::kSlots; ++k) s.Arrangement.Slots[k].Caption = k == 0 ? "1" : "<";
  const int programs[qv::kNoteTracks] = {48, 49, 48, 49};  // the string ensembles
  for (int t = 1; t <= qv::kNoteTracks; ++t) {
    qv::TNoteTrack& track = s.Note(t);
    track.Channel = t;
    track.Chords = true;
    track.Seven = true;
    track.VolumePos = -90;
    s.Channels[t - 1].Instr = programs[t - 1];
    for (int step = 1; step <= qv::kSteps; ++step) {
      qv::TCell& c = s.Grid.at(1, t, step);
      c.Color = qv::clNote;
      c.Caption = std::to_string(36 + 12 * (t - 1) + (step * 5) % 12);
    }
  }
  for (int t = qv::kNoteTracks + 1; t <= qv::kTracks; ++t) {
    s.Beat(t).DrumIndex = 2 * (t - qv::kNoteTracks);
    s.Beat(t).VolumePos = -90;
    for (int step = 1 + t % 2; step <= qv::kSteps; step += 2) s.Grid.at(1, t, step).Color = qv::clBeat;
  }
  return s;
}

}  // namespace qvtest
