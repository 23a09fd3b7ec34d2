#include "edit/solo_mute.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

bool IsVolumeTrack(int track) { return track >= 0 && track <= kTracks; }

void Write(TProject& project, int track, TSoloMute sm) {
  if (track == 0) {
    project.Track0.Solo = sm.Solo;
    project.Track0.Mute = sm.Mute;
  } else if (IsNoteTrack(track)) {
    project.Note(track).Solo = sm.Solo;
    project.Note(track).Mute = sm.Mute;
  } else {
    project.Beat(track).Solo = sm.Solo;
    project.Beat(track).Mute = sm.Mute;
  }
}

int VolumePos(const TProject& project, int track) {
  return IsNoteTrack(track) ? project.Note(track).VolumePos : project.Beat(track).VolumePos;
}

}  // namespace

TSoloMute SoloMuteOf(const TProject& project, int track) {
  if (track == 0) return {project.Track0.Solo, project.Track0.Mute};
  if (IsNoteTrack(track)) return {project.Note(track).Solo, project.Note(track).Mute};
  if (IsBeatTrack(track)) return {project.Beat(track).Solo, project.Beat(track).Mute};
  return {};
}

void PressSolo(TProject& project, int track) {
  if (!IsVolumeTrack(track)) return;
  TSoloMute sm = SoloMuteOf(project, track);
  sm.Solo = !sm.Solo;
  if (sm.Solo) {
    sm.Mute = false;
    for (int t = 0; t <= kTracks; ++t) {
      if (t == track) continue;
      TSoloMute other = SoloMuteOf(project, t);
      other.Solo = false;
      Write(project, t, other);
    }
  }
  Write(project, track, sm);
}

void PressMute(TProject& project, int track) {
  if (!IsVolumeTrack(track)) return;
  TSoloMute sm = SoloMuteOf(project, track);
  sm.Mute = !sm.Mute;
  if (sm.Mute) sm.Solo = false;
  Write(project, track, sm);
}

double TTrackLevels::BeatMix(int track) const {
  if (!IsBeatTrack(track)) return 0;
  return std::min(1.0, TrVol[track] / 100.0);
}

TTrackLevels TrackVolumes(const TProject& project) {
  int solos = 0;
  for (int t = 0; t <= kTracks; ++t) solos += SoloMuteOf(project, t).Solo ? 1 : 0;
  // Silent when muted or when some other track is soloed.
  auto heard = [&](int t) {
    const TSoloMute sm = SoloMuteOf(project, t);
    return !sm.Mute && solos - (sm.Solo ? 1 : 0) == 0;
  };
  TTrackLevels v;
  if (heard(0)) v.Tr0Vol = (10000 - std::clamp(project.Track0.VolumePos, 0, 10000)) / 10000.0;
  for (int t = 1; t <= kTracks; ++t) v.TrVol[t] = heard(t) ? SliderVolume(VolumePos(project, t)) : 0;
  return v;
}

int SliderVolume(int volumePos) { return -std::clamp(volumePos, -126, 0); }

int VolumePercent(int volume) { return static_cast<int>(std::nearbyint(volume / 1.26)); }

}  // namespace qv
