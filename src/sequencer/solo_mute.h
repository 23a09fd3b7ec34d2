#pragma once
// Solo and mute of tracks 0..12, and the volumes they leave in force (Tr0Vol, Tr1Vol..Tr12Vol).
// The Solo and Mute states live in the song; the volumes follow from them by one rule.
#include <array>

#include "song/song_types.h"

namespace qv {

constexpr int kSoloTracks = 13;  // track 0 (the audio file) and tracks 1..12

bool SoloDown(const TProject& song, int track);
bool MuteDown(const TProject& song, int track);

// A track is silenced when it is muted or another track is soloed.
bool Silenced(const TProject& song, int track);

// Tr<t>Vol, t = 1..12: the note-on velocity 0..126, 0 while silenced.
int TrVol(const TProject& song, int track);
// Tr0Vol: coefficient 0..1 of the audio file, 0 while silenced.
double Tr0Vol(const TProject& song);
// Coefficient of a beat track's WAV sample: TrVol / 100, at most 1.0.
float SampleCoefficient(const TProject& song, int track);

// All of them at once, for the mixers of the audio graph.
struct TTrackVolumes {
  double Tr0 = 0;
  std::array<int, kSoloTracks> Vol{};     // [1..12]
  std::array<float, kSoloTracks> Coef{};  // [0] and [5..12]
};
TTrackVolumes ComputeVolumes(const TProject& song);

// The volume slider's hint in percent.
int VolumeHint(int track, int position);

// A Solo button of track Solonr went to `down` (the Mute pair included): down releases the
// track's Mute and every other Solo. Out-of-range tracks change nothing.
void SoloTrack(TProject& song, int Solonr, bool down);
// A Mute button of track MuteNr went to `down`: down releases the track's Solo.
void MuteTrack(TProject& song, int MuteNr, bool down);
// "ResetSettings": every Solo and Mute up.
void ResetSoloMute(TProject& song);

}  // namespace qv
