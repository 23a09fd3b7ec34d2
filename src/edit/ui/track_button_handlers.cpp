// Reset, Divide, Solo, Mute and the volume sliders of the tracks.
#include <QSlider>
#include <QToolButton>
#include <mutex>

#include "edit/edit_bracket.h"
#include "edit/solo_mute.h"
#include "edit/track_clear.h"
#include "edit/ui/track_rows_part.h"
#include "grid/ui/cell_grid_view.h"
#include "sequencer/solo_mute.h"
#include "song/song_lock.h"
#include "window/ui/window_context.h"

namespace qv {

void TTrackRowsPart::ClearTrackBy(int t, void (*clear)(TProject&, int)) {
  if (t < 1 || t > kTracks) return;
  if (IsNoteTrack(t)) StpTr(t);
  {
    std::lock_guard lock(SongLock());
    clear(context_.Song(), t);
  }
  if (IsNoteTrack(t)) host_.ClearNoteCaption();
  cells_->UpdateAll();
}

void TTrackRowsPart::SpBtnReset1Click(int t) {
  TEditScope scope(context_.Bracket());
  ClearTrackBy(t, &ResetTrack);
}

void TTrackRowsPart::SpBtnDiv1Click(int t) {
  TEditScope scope(context_.Bracket());
  ClearTrackBy(t, &DivideTrack);
}

void TTrackRowsPart::ShowSoloMute() {
  host_.ApplyMixerGains();
  for (int t = 0; t <= kTracks; ++t) {
    if (!solo_[t] || !mute_[t]) continue;  // track 0's, before they are connected
    const TSoloMute sm = SoloMuteOf(context_.Song(), t);
    solo_[t]->setChecked(sm.Solo);
    mute_[t]->setChecked(sm.Mute);
    SetGlyph(solo_[t], sm.Solo ? "Solo.bmp" : "SoloNot.bmp");
    SetGlyph(mute_[t], sm.Mute ? "Muted.bmp" : "MutedNot.bmp");
  }
}

void TTrackRowsPart::SpBtnSolo0Click(int t) {
  TEditScope scope(context_.Bracket());
  {
    std::lock_guard lock(SongLock());
    PressSolo(context_.Song(), t);
  }
  ShowSoloMute();
}

void TTrackRowsPart::SpBtnMute0Click(int t) {
  TEditScope scope(context_.Bracket());
  {
    std::lock_guard lock(SongLock());
    PressMute(context_.Song(), t);
  }
  ShowSoloMute();
}

void TTrackRowsPart::ShowVolumeHint(int t) {
  if (t < 0 || t > kTracks || !vol_[t]) return;
  QSlider* slider = vol_[t];
  slider->setToolTip(QString::number(t == 0 ? VolumeHint(0, slider->value())
                                            : VolumePercent(SliderVolume(slider->value()))));
}

void TTrackRowsPart::TrackBarVol0Change(int t) {
  if (t < 0 || t > kTracks) return;
  TEditScope scope(context_.Bracket());
  const int pos = vol_[t]->value();
  {
    std::lock_guard lock(SongLock());
    TProject& song = context_.Song();
    if (t == 0) {
      song.Track0.VolumePos = pos;
    } else if (IsNoteTrack(t)) {
      song.Note(t).VolumePos = pos;
    } else {
      song.Beat(t).VolumePos = pos;
    }
  }
  ShowVolumeHint(t);
  host_.ApplyMixerGains();
}

}  // namespace qv
