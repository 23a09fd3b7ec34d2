// Received MIDI: played again on the current channel, entered into Selected cells, shown on the
// keyboards, and moving the pitch and modulation sliders.
#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QSlider>
#include <QToolButton>
#include <exception>

#include "midi/live_send.h"
#include "midi/midi_out.h"
#include "midi/ui/channel_part.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {

void TChannelPart::PostMidiInData(int status, int data1, int data2) {
  if (status == 0xFE) return;  // active sensing never needs the hop
  const bool sent = midiInRoute_.SendNow(std::uint8_t(status), std::uint8_t(data1), std::uint8_t(data2));
  // Queued calls to one object run in the order they were posted.
  QMetaObject::invokeMethod(
      this, [this, status, data1, data2, sent] { HandleMidiIn(status, data1, data2, sent); }, Qt::QueuedConnection);
}

void TChannelPart::PublishMidiInRoute() {
  // Once connected, each time the window's thread has done its work: a change of the output,
  // the channel or a mode is on the input's road before the next message can need it.
  if (!routeWatched_) {
    routeWatched_ = true;
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
      connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { PublishMidiInRoute(); });
  }
  TMidiInRoute::TState s;
  s.Out = host_.MidiOut();
  s.Channel = context_.App().FChannel;
  s.Program = context_.App().iChInstr;
  s.Modes.ChSelect = chSelect_->isChecked();
  s.Modes.KeyVelocity = velocity_->isChecked();
  s.Modes.PanelChannel = PanelChannel();
  s.Modes.VolumePos = volume_->value();
  s.Modes.WillCloseApp = context_.App().WillCloseApp;
  midiInRoute_.Publish(s);
}

void TChannelPart::HandleMidiIn(int status, int data1, int data2, bool sent) {
  const auto s = std::uint8_t(status), d1 = std::uint8_t(data1 & 0x7F), d2 = std::uint8_t(data2 & 0x7F);
  TAppState& app = context_.App();
  TMidiInModes modes;
  modes.ChSelect = chSelect_->isChecked();
  modes.KeyVelocity = velocity_->isChecked();
  modes.PanelChannel = PanelChannel();
  modes.VolumePos = volume_->value();
  modes.WillCloseApp = app.WillCloseApp;
  const TMidiInPlan plan = PlanMidiIn(s, d1, d2, modes);
  if (plan.Drop) return;
  MidiIn = MidiInText(s, d1, d2);
  // A failing send ends this message's handling; the device layer reports its own faults.
  // Whatever the played key sends (a channel's selection, its note, the sliders it moves) is live.
  const TLiveSend live;
  try {
    if (plan.SelectChannel) StatusCh(plan.SelectChannel);
    const int ch = app.FChannel;
    IMWMIDIOut* out = sent ? nullptr : host_.MidiOut();
    if (plan.ProgramChange && out) out->SendProgramChange(ch, app.iChInstr);
    if (plan.NoteOn) {
      if (out) out->SendNoteOn(ch, d1, plan.Velocity);
      SoundingMidiIn.Pressed(d1, ch);
    }
    if (plan.EnterAndLight) {
      app.NoteNr = d1;
      EnterNotes();
      KeybPlayingNoteOn();
    }
    if (plan.NoteOff) {
      const int offCh = SoundingMidiIn.Released(d1, ch);
      if (out) out->SendNoteOff(offCh, d1, 0);
      KeybPlayingNoteOff();
    }
    if (plan.Pitch) PitchChange(d1, d2);
    if (plan.Mod) ModChange(d1, d2);
  } catch (const std::exception&) {
  }
}

}  // namespace qv
