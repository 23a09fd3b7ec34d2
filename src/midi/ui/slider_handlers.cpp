// The master sliders: volume, pan and modulation of the current channel, and the live pitch bend.
#include <QSlider>
#include <mutex>

#include "edit/edit_bracket.h"
#include "grid/cell_marks.h"
#include "midi/channel_rules.h"
#include "midi/live_send.h"
#include "midi/midi_out.h"
#include "midi/ui/channel_part.h"
#include "song/song_lock.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {

// Runs the handler once whether or not the slider has to move. The position is clamped first, as
// setValue would clamp it: with a maximum of 100 and the slider at 100, a wanted 120 changes
// nothing and emits no signal, so the handler is called directly.
void TChannelPart::SetAndRun(QSlider* s, int position, void (TChannelPart::*handler)()) {
  if (s->value() != ClampPos(position, s->minimum(), s->maximum())) {
    s->setValue(position);  // valueChanged runs the handler
  } else {
    (this->*handler)();
  }
}

namespace {

// A master slider of the current channel: the song keeps its value and the output hears it.
void ChannelSliderChange(IWindowContext& context, IChannelHost& host, int value, int TChannel::*field,
                         void (IMWMIDIOut::*send)(TMIDIChannel, int)) {
  TEditScope edit(context.Bracket());
  const int ch = context.App().FChannel;
  {
    // The lock covers only the write to the song and is released before the value goes to the
    // output.
    std::lock_guard lock(SongLock());
    context.Song().Channels[ch - 1].*field = value;
  }
  // Moved by hand, or by a MIDI input.
  SendLive(host.MidiOut(), [&](IMWMIDIOut& out) { (out.*send)(ch, value); });
}

}  // namespace

void TChannelPart::TrackBarMVolChange() {
  ChannelSliderChange(context_, host_, VolumeFromPos(volume_->value()), &TChannel::Vol,
                      &IMWMIDIOut::SendChannelVolumeChange);
}

void TChannelPart::TrackBarMPanChange() {
  ChannelSliderChange(context_, host_, PanFromPos(pan_->value()), &TChannel::Pan, &IMWMIDIOut::SendPanChange);
}

void TChannelPart::TrackBarMModChange() {
  ChannelSliderChange(context_, host_, ModFromPos(mod_->value()), &TChannel::Mod,
                      &IMWMIDIOut::SendModulationWheelChangeHR);
}

// Unlike the other three sliders, pitch is only sent: it is not stored in the song and opens no
// edit scope. The change flag is then worked out again from the cells and files.
void TChannelPart::TrackBarMPitchChange() {
  TAppState& app = context_.App();
  SendLive(host_.MidiOut(),
           [&](IMWMIDIOut& out) { out.SendPitchWheelChange(app.FChannel, PitchFromPos(pitch_->value())); });
  {
    std::lock_guard lock(SongLock());
    app.CellUsed = CheckCells(context_.Song().Grid);
  }
  app.ProjChange = ProjChangeRule(app.CellUsed, app.Files);
}

void TChannelPart::TrackBarMPitchKeyDown() {
  // Up or Right lowers the position, Down or Left raises it. Two keys of one pair count as one
  // step, and setValue stops at the ends of the range.
  if (KeyHeld(Qt::Key_Up) || KeyHeld(Qt::Key_Right)) pitch_->setValue(pitch_->value() - 400);
  if (KeyHeld(Qt::Key_Down) || KeyHeld(Qt::Key_Left)) pitch_->setValue(pitch_->value() + 400);
}

void TChannelPart::TrackBarMModKeyDown() {
  if (KeyHeld(Qt::Key_Up) || KeyHeld(Qt::Key_Right)) mod_->setValue(mod_->value() - 200);
  if (KeyHeld(Qt::Key_Down) || KeyHeld(Qt::Key_Left)) mod_->setValue(mod_->value() + 200);
}

void TChannelPart::PitchReset() { SetAndRun(pitch_, 0, &TChannelPart::TrackBarMPitchChange); }

void TChannelPart::SpBtnMResetClick() {
  // Going through SetAndRun makes all four handlers run even if the sliders already stand at these
  // positions.
  PitchReset();
  SetAndRun(volume_, -126, &TChannelPart::TrackBarMVolChange);
  SetAndRun(pan_, 63, &TChannelPart::TrackBarMPanChange);
  SetAndRun(mod_, 0, &TChannelPart::TrackBarMModChange);
}

// Plain setValue: data that maps to the present position runs no handler.
void TChannelPart::PitchChange(int /*aData1*/, int aData2) { pitch_->setValue(PitchPosFromData(aData2)); }

void TChannelPart::ModChange(int /*aData1*/, int aData2) { mod_->setValue(ModPosFromData(aData2)); }

}  // namespace qv
