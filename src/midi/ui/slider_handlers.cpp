// The master sliders: volume, pan and modulation of the current channel, and the live pitch bend.
#include <QSlider>
#include <mutex>

#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "edit/edit_bracket.h"
#include "grid/cell_marks.h"
#include "midi/channel_rules.h"
#include "song/song_lock.h"

namespace qv {
namespace {

// Moves a slider and runs its handler once, whether or not the position changes.
void SetAndRun(QSlider* s, int position, TFormMain& f, void (TFormMain::*handler)()) {
  if (s->value() != ClampPos(position, s->minimum(), s->maximum())) {
    s->setValue(position);  // valueChanged runs the handler
  } else {
    (f.*handler)();
  }
}

}  // namespace

void TFormMain::TrackBarMVolChange() {
  TEditScope edit(*Bracket);
  const int v = VolumeFromPos(Ctl<QSlider>("TrackBarMVol")->value());
  const int ch = App.FChannel;
  {
    std::lock_guard lock(SongLock());
    Song.Channels[ch - 1].Vol = v;
  }
  if (FMidiOut) FMidiOut->SendChannelVolumeChange(ch, v);
}

void TFormMain::TrackBarMPanChange() {
  TEditScope edit(*Bracket);
  const int v = PanFromPos(Ctl<QSlider>("TrackBarMPan")->value());
  const int ch = App.FChannel;
  {
    std::lock_guard lock(SongLock());
    Song.Channels[ch - 1].Pan = v;
  }
  if (FMidiOut) FMidiOut->SendPanChange(ch, v);
}

void TFormMain::TrackBarMModChange() {
  TEditScope edit(*Bracket);
  const int v = ModFromPos(Ctl<QSlider>("TrackBarMMod")->value());
  const int ch = App.FChannel;
  {
    std::lock_guard lock(SongLock());
    Song.Channels[ch - 1].Mod = v;
  }
  if (FMidiOut) FMidiOut->SendModulationWheelChangeHR(ch, v);
}

void TFormMain::TrackBarMPitchChange() {
  if (FMidiOut)
    FMidiOut->SendPitchWheelChange(App.FChannel, PitchFromPos(Ctl<QSlider>("TrackBarMPitch")->value()));
  {
    std::lock_guard lock(SongLock());
    App.CellUsed = CheckCells(Song.Grid);
  }
  App.ProjChange = ProjChangeRule(App.CellUsed, App.Files);
}

void TFormMain::TrackBarMPitchKeyDown() {
  QSlider* s = Ctl<QSlider>("TrackBarMPitch");
  if (KeyHeld(Qt::Key_Up) || KeyHeld(Qt::Key_Right)) s->setValue(s->value() - 400);
  if (KeyHeld(Qt::Key_Down) || KeyHeld(Qt::Key_Left)) s->setValue(s->value() + 400);
}

void TFormMain::TrackBarMModKeyDown() {
  QSlider* s = Ctl<QSlider>("TrackBarMMod");
  if (KeyHeld(Qt::Key_Up) || KeyHeld(Qt::Key_Right)) s->setValue(s->value() - 200);
  if (KeyHeld(Qt::Key_Down) || KeyHeld(Qt::Key_Left)) s->setValue(s->value() + 200);
}

void TFormMain::PitchReset() {
  SetAndRun(Ctl<QSlider>("TrackBarMPitch"), 0, *this, &TFormMain::TrackBarMPitchChange);
}

void TFormMain::SpBtnMResetClick() {
  PitchReset();
  SetAndRun(Ctl<QSlider>("TrackBarMVol"), -126, *this, &TFormMain::TrackBarMVolChange);
  SetAndRun(Ctl<QSlider>("TrackBarMPan"), 63, *this, &TFormMain::TrackBarMPanChange);
  SetAndRun(Ctl<QSlider>("TrackBarMMod"), 0, *this, &TFormMain::TrackBarMModChange);
}

void TFormMain::PitchChange(int /*aData1*/, int aData2) {
  Ctl<QSlider>("TrackBarMPitch")->setValue(PitchPosFromData(aData2));
}

void TFormMain::ModChange(int /*aData1*/, int aData2) {
  Ctl<QSlider>("TrackBarMMod")->setValue(ModPosFromData(aData2));
}

}  // namespace qv
