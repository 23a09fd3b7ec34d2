// Received MIDI: played again on the current channel, entered into Selected cells, shown on the
// keyboards, and moving the pitch and modulation sliders.
#include <QMetaObject>
#include <QSlider>
#include <QToolButton>
#include <exception>

#include "midi/midi_out.h"
#include "midi/ui/channel_part.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {

void TChannelPart::PostMidiInData(int status, int data1, int data2) {
  if (status == 0xFE) return;  // active sensing never needs the hop
  // Queued calls to one object run in the order they were posted.
  QMetaObject::invokeMethod(
      this, [this, status, data1, data2] { DoMidiInData(status, data1, data2); }, Qt::QueuedConnection);
}

void TChannelPart::DoMidiInData(int status, int data1, int data2) {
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
  try {
    if (plan.SelectChannel) StatusCh(plan.SelectChannel);
    const int ch = app.FChannel;
    if (plan.ProgramChange)
      if (IMWMIDIOut* out = host_.MidiOut()) out->SendProgramChange(ch, app.iChInstr);
    if (plan.NoteOn) {
      if (IMWMIDIOut* out = host_.MidiOut()) out->SendNoteOn(ch, d1, plan.Velocity);
      SoundingMidiIn.Pressed(d1, ch);
    }
    if (plan.EnterAndLight) {
      app.NoteNr = d1;
      EnterNotes();
      KeybPlayingNoteOn();
    }
    if (plan.NoteOff) {
      const int offCh = SoundingMidiIn.Released(d1, ch);
      if (IMWMIDIOut* out = host_.MidiOut()) out->SendNoteOff(offCh, d1, 0);
      KeybPlayingNoteOff();
    }
    if (plan.Pitch) PitchChange(d1, d2);
    if (plan.Mod) ModChange(d1, d2);
  } catch (const std::exception&) {
  }
}

}  // namespace qv
