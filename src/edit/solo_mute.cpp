#include "edit/solo_mute.h"

#include <algorithm>

#include "sequencer/solo_mute.h"

// The buttons' side of solo and mute; the rule itself is the sequencer's, so what the track
// rows show and what the step engine plays can never differ.
namespace qv {

TSoloMute SoloMuteOf(const TProject& project, int track) {
  return {SoloDown(project, track), MuteDown(project, track)};
}

void PressSolo(TProject& project, int track) { SoloTrack(project, track, !SoloDown(project, track)); }

void PressMute(TProject& project, int track) { MuteTrack(project, track, !MuteDown(project, track)); }

double TTrackLevels::BeatMix(int track) const {
  if (!IsBeatTrack(track)) return 0;
  return std::min(1.0, TrVol[track] / 100.0);
}

TTrackLevels TrackVolumes(const TProject& project) {
  const TTrackVolumes volumes = ComputeVolumes(project);
  TTrackLevels v;
  v.Tr0Vol = volumes.Tr0;
  for (int t = 1; t <= kTracks; ++t) v.TrVol[t] = volumes.Vol[t];
  return v;
}

int SliderVolume(int volumePos) { return -std::clamp(volumePos, -126, 0); }

int VolumePercent(int volume) { return VolumeHint(1, -volume); }

}  // namespace qv
