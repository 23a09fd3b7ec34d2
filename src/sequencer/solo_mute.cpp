/*
 * Keeps the Solo and Mute states of the song consistent and derives the volumes from them. The
 * volumes are computed afresh from the button states and slider positions at each call, so nothing
 * has to be updated after a change. SoloTrack and MuteTrack release the opposite button of their
 * track when one goes down.
 */
#include "sequencer/solo_mute.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

bool InRange(int track) { return track >= 0 && track < kSoloTracks; }

// The track must be in 0..12, which the callers check: a number that is neither 0 nor a note track
// goes to Beat unchecked.
bool& SoloRef(TProject& s, int t) {
  return t == 0 ? s.Track0.Solo : IsNoteTrack(t) ? s.Note(t).Solo : s.Beat(t).Solo;
}
bool& MuteRef(TProject& s, int t) {
  return t == 0 ? s.Track0.Mute : IsNoteTrack(t) ? s.Note(t).Mute : s.Beat(t).Mute;
}
int SliderPos(const TProject& s, int t) {
  return t == 0 ? s.Track0.VolumePos : IsNoteTrack(t) ? s.Note(t).VolumePos : s.Beat(t).VolumePos;
}

}  // namespace

bool SoloDown(const TProject& s, int t) {
  if (!InRange(t)) return false;
  return t == 0 ? s.Track0.Solo : IsNoteTrack(t) ? s.Note(t).Solo : s.Beat(t).Solo;
}

bool MuteDown(const TProject& s, int t) {
  if (!InRange(t)) return false;
  return t == 0 ? s.Track0.Mute : IsNoteTrack(t) ? s.Note(t).Mute : s.Beat(t).Mute;
}

bool Silenced(const TProject& s, int t) {
  if (MuteDown(s, t)) return true;
  for (int o = 0; o < kSoloTracks; ++o)
    if (o != t && SoloDown(s, o)) return true;
  return false;
}

int TrVol(const TProject& s, int t) {
  if (t < 1 || t > kTracks || Silenced(s, t)) return 0;
  // Slider positions are negative upwards: -100 gives velocity 100, and anything above 0 gives 0.
  return std::clamp(-SliderPos(s, t), 0, 126);
}

double Tr0Vol(const TProject& s) {
  if (Silenced(s, 0)) return 0.0;
  // Position 0 is full volume and 10000 silence; 2500 gives 0.75.
  return std::clamp((10000 - s.Track0.VolumePos) * 0.0001, 0.0, 1.0);
}

float SampleCoefficient(const TProject& s, int t) {
  return std::min(1.0f, static_cast<float>(TrVol(s, t)) / 100.0f);
}

TTrackVolumes ComputeVolumes(const TProject& s) {
  TTrackVolumes v;
  v.Tr0 = Tr0Vol(s);
  v.Coef[0] = static_cast<float>(v.Tr0);
  for (int t = 1; t <= kTracks; ++t) v.Vol[t] = TrVol(s, t);
  for (int t = 5; t <= kTracks; ++t) v.Coef[t] = SampleCoefficient(s, t);
  return v;
}

int VolumeHint(int track, int position) {
  if (track == 0) return (10000 - position) / 100;
  // Scales 126 to 100 percent: position -63 gives 50.
  return static_cast<int>(std::nearbyint(-position / 1.26));
}

void SoloTrack(TProject& s, int t, bool down) {
  if (!InRange(t)) return;
  if (down) {
    MuteRef(s, t) = false;
    // The loop releases this track's Solo as well, so its own state must be set after it.
    for (int o = 0; o < kSoloTracks; ++o) SoloRef(s, o) = false;
  }
  SoloRef(s, t) = down;
}

void MuteTrack(TProject& s, int t, bool down) {
  if (!InRange(t)) return;
  if (down) SoloRef(s, t) = false;
  MuteRef(s, t) = down;
}

void ResetSoloMute(TProject& s) {
  for (int t = 0; t < kSoloTracks; ++t) SoloRef(s, t) = MuteRef(s, t) = false;
}

}  // namespace qv
