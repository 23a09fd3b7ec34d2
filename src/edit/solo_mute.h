#pragma once
// Solo and Mute of the 13 tracks (track 0 is the opened audio file) and the volumes that
// follow from them, which the step engine and the mixers read.
#include <array>

#include "song/song_types.h"

namespace qv {

constexpr int kLevelTracks = kTracks + 1;  // 0..12

struct TSoloMute {
  bool Solo = false;
  bool Mute = false;
};

TSoloMute SoloMuteOf(const TProject& project, int track);

// A press on Solo of `track` toggles it; Solo down releases the track's Mute and every other
// track's Solo. Other Mute buttons keep their state. Tracks outside 0..12 change nothing.
void PressSolo(TProject& project, int track);

// A press on Mute of `track` toggles it; Mute down releases the track's own Solo only.
void PressMute(TProject& project, int track);

struct TTrackLevels {
  // Tr1Vol..Tr12Vol at [1..12]: note-on velocity of a note track, level of a beat track,
  // 0..126, 0 while silenced. [0] is unused; track 0 has its coefficient.
  std::array<int, kLevelTracks> TrVol{};
  double Tr0Vol = 0;  // coefficient of the audio file, 0..1
  // Mixer coefficient of beat track t at [t]: volume / 100, at most 1.
  double BeatMix(int track) const;
};

// A track is heard at its slider volume unless it is muted or another track is soloed.
TTrackLevels TrackVolumes(const TProject& project);

// The slider's position as volume: the negated position, 0..126 (the position clamped first).
int SliderVolume(int volumePos);

// The hint of a note or beat track's volume slider: the volume in percent, rounded half to even.
int VolumePercent(int volume);

}  // namespace qv
