// Reset, Divide, Solo, Mute and the volume sliders of the tracks.
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "edit/edit_bracket.h"
#include "edit/solo_mute.h"
#include "sequencer/solo_mute.h"
#include "edit/track_clear.h"
#include "edit/ui/track_ui.h"
#include "grid/ui/cell_grid_view.h"
#include "song/song_lock.h"

namespace qv {
namespace {

// Shared body of Reset and Divide, which pass the clearing function. A note track is silenced
// before its cells are emptied, and the grid is repainted once the lock is released.
void ClearTrackBy(TFormMain& f, int t, void (*clear)(TProject&, int)) {
  if (t < 1 || t > kTracks) return;
  if (IsNoteTrack(t)) {
    f.App.FChannel = t;
    if (f.FMidiOut) f.FMidiOut->SwitchAllNotesOff(t);
  }
  {
    std::lock_guard lock(SongLock());
    clear(f.Song, t);
  }
  if (IsNoteTrack(t))
    if (auto* notes = f.findChild<QLabel*>("PanelANotes")) notes->clear();
  f.CellGrid->UpdateAll();
}

}  // namespace

void TFormMain::SpBtnReset1Click(int t) {
  TEditScope scope(*Bracket);
  ClearTrackBy(*this, t, &ResetTrack);
}

void TFormMain::SpBtnDiv1Click(int t) {
  TEditScope scope(*Bracket);
  ClearTrackBy(*this, t, &DivideTrack);
}

// Shows every row again, because one press can change others: Solo on track 3 releases Solo on
// track 7. setChecked does not emit clicked, so no press handler runs from here.
void TFormMain::ShowSoloMute() {
  Track0().ApplyMixerGains();
  for (int t = 0; t <= kTracks; ++t) {
    const TSoloMute sm = SoloMuteOf(Song, t);
    auto* solo = Ctl<QToolButton>(TrackName("SpBtnSolo", t).toLatin1());
    auto* mute = Ctl<QToolButton>(TrackName("SpBtnMute", t).toLatin1());
    solo->setChecked(sm.Solo);
    mute->setChecked(sm.Mute);
    SetGlyph(solo, sm.Solo ? "Solo.bmp" : "SoloNot.bmp");
    SetGlyph(mute, sm.Mute ? "Muted.bmp" : "MutedNot.bmp");
  }
}

void TFormMain::SpBtnSolo0Click(int t) {
  TEditScope scope(*Bracket);
  {
    std::lock_guard lock(SongLock());
    PressSolo(Song, t);
  }
  // The button has already flipped itself on the click; this sets it to what the model says,
  // outside the lock.
  ShowSoloMute();
}

void TFormMain::SpBtnMute0Click(int t) {
  TEditScope scope(*Bracket);
  {
    std::lock_guard lock(SongLock());
    PressMute(Song, t);
  }
  ShowSoloMute();
}

void TFormMain::ShowVolumeHint(int t) {
  if (t < 0 || t > kTracks) return;
  auto* slider = Ctl<QSlider>(TrackName("TrackBarVol", t).toLatin1());
  // Track 0 hands its raw position to VolumeHint. For the others position -80 becomes volume 80,
  // and VolumePercent negates it again for VolumeHint.
  slider->setToolTip(QString::number(t == 0 ? VolumeHint(0, slider->value())
                                            : VolumePercent(SliderVolume(slider->value()))));
}

void TFormMain::TrackBarVol0Change(int t) {
  if (t < 0 || t > kTracks) return;
  TEditScope scope(*Bracket);
  const int pos = Ctl<QSlider>(TrackName("TrackBarVol", t).toLatin1())->value();
  {
    std::lock_guard lock(SongLock());
    if (t == 0) {
      Song.Track0.VolumePos = pos;
    } else if (IsNoteTrack(t)) {
      Song.Note(t).VolumePos = pos;
    } else {
      Song.Beat(t).VolumePos = pos;
    }
  }
  ShowVolumeHint(t);
  // Applied after the new position is in the model and the lock is released, whichever track's
  // slider moved.
  Track0().ApplyMixerGains();
}

}  // namespace qv
