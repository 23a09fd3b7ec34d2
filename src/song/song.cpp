#include "song/song_types.h"

namespace qv {

TCellGrid::TCellGrid() {
  for (int i = 0; i < kCells; ++i) Cells[i].Color = TrackBackground(CellTrack(i));
}

TSeqManager::TSeqManager() {
  // Slots 1-6 hold boxes 1-6, the rest end the song.
  for (int k = 0; k < 6; ++k) Slots[k] = TSlot{clSlotBox, std::to_string(k + 1)};
  // A new strip looks as Stop leaves one: slot 1 is current, so a fresh song saves as it reloads.
  Slots[0].Color = clSlotCurrent;
}

TProject::TProject() {
  static constexpr int kRoots[kNoteTracks] = {50, 50, 38, 14};  // "D4", "D4", "D3", "D1"
  for (int t = 1; t <= kNoteTracks; ++t) {
    TNoteTrack& n = Note(t);
    n.RootIndex = kRoots[t - 1];
    n.Channel = t;
    n.Density = (t % 2 == 1) ? -4 : -8;
    n.Chords = (t == 3);  // tracks 1, 2, 4 play single notes, track 3 chords
  }
  for (int t = 5; t <= kTracks; ++t) Beat(t).DrumIndex = DefaultDrumIndex(t);  // drums 35..42
  for (int c = 0; c < kChannels; ++c) Channels[c].Instr = kDefaultPrograms[c];
}

}  // namespace qv
