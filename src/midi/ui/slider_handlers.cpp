// The master sliders: volume, pan and modulation of the current channel, and the live pitch bend.
#include <QSlider>
#include <mutex>

#include "edit/edit_bracket.h"
#include "grid/cell_marks.h"
#include "midi/channel_rules.h"
#include "midi/midi_out.h"
#include "midi/ui/channel_part.h"
#include "song/song_lock.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {

void TChannelPart::SetAndRun(QSlider* s, int position, void (TChannelPart::*handler)()) {
  if (s->value() != ClampPos(position, s->minimum(), s->maximum())) {
    s->setValue(position);  // valueChanged runs the handler
  } else {
    (this->*handler)();
  }
}

void TChannelPart::TrackBarMVolChange() {
  TEditScope edit(context_.Bracket());
  const int v = VolumeFromPos(volume_->value());
  const int ch = context_.App().FChannel;
  {
    std::lock_guard lock(SongLock());
    context_.Song().Channels[ch - 1].Vol = v;
  }
  if (IMWMIDIOut* out = host_.MidiOut()) out->SendChannelVolumeChange(ch, v);
}

void TChannelPart::TrackBarMPanChange() {
  TEditScope edit(context_.Bracket());
  const int v = PanFromPos(pan_->value());
  const int ch = context_.App().FChannel;
  {
    std::lock_guard lock(SongLock());
    context_.Song().Channels[ch - 1].Pan = v;
  }
  if (IMWMIDIOut* out = host_.MidiOut()) out->SendPanChange(ch, v);
}

void TChannelPart::TrackBarMModChange() {
  TEditScope edit(context_.Bracket());
  const int v = ModFromPos(mod_->value());
  const int ch = context_.App().FChannel;
  {
    std::lock_guard lock(SongLock());
    context_.Song().Channels[ch - 1].Mod = v;
  }
  if (IMWMIDIOut* out = host_.MidiOut()) out->SendModulationWheelChangeHR(ch, v);
}

void TChannelPart::TrackBarMPitchChange() {
  TAppState& app = context_.App();
  if (IMWMIDIOut* out = host_.MidiOut()) out->SendPitchWheelChange(app.FChannel, PitchFromPos(pitch_->value()));
  {
    std::lock_guard lock(SongLock());
    app.CellUsed = CheckCells(context_.Song().Grid);
  }
  app.ProjChange = ProjChangeRule(app.CellUsed, app.Files);
}

void TChannelPart::TrackBarMPitchKeyDown() {
  if (KeyHeld(Qt::Key_Up) || KeyHeld(Qt::Key_Right)) pitch_->setValue(pitch_->value() - 400);
  if (KeyHeld(Qt::Key_Down) || KeyHeld(Qt::Key_Left)) pitch_->setValue(pitch_->value() + 400);
}

void TChannelPart::TrackBarMModKeyDown() {
  if (KeyHeld(Qt::Key_Up) || KeyHeld(Qt::Key_Right)) mod_->setValue(mod_->value() - 200);
  if (KeyHeld(Qt::Key_Down) || KeyHeld(Qt::Key_Left)) mod_->setValue(mod_->value() + 200);
}

void TChannelPart::PitchReset() { SetAndRun(pitch_, 0, &TChannelPart::TrackBarMPitchChange); }

void TChannelPart::SpBtnMResetClick() {
  PitchReset();
  SetAndRun(volume_, -126, &TChannelPart::TrackBarMVolChange);
  SetAndRun(pan_, 63, &TChannelPart::TrackBarMPanChange);
  SetAndRun(mod_, 0, &TChannelPart::TrackBarMModChange);
}

void TChannelPart::PitchChange(int /*aData1*/, int aData2) { pitch_->setValue(PitchPosFromData(aData2)); }

void TChannelPart::ModChange(int /*aData1*/, int aData2) { mod_->setValue(ModPosFromData(aData2)); }

}  // namespace qv
