/*
 * Sends received notes straight to the output on the input's thread, using settings the window's
 * thread stored beforehand. The settings and the sounding channels are atomics, so neither thread
 * takes a lock here. SendNow's result tells the window whether it still has to send the message.
 */
#include "midi/ui/midi_in_route.h"

#include <exception>

#include "midi/live_send.h"
#include "midi/midi_out.h"

namespace qv {

void TMidiInRoute::Publish(const TState& s) {
  out_.store(s.Out);
  channel_.store(s.Channel);
  program_.store(s.Program);
  panelChannel_.store(s.Modes.PanelChannel);
  volumePos_.store(s.Modes.VolumePos);
  chSelect_.store(s.Modes.ChSelect);
  keyVelocity_.store(s.Modes.KeyVelocity);
  closing_.store(s.Modes.WillCloseApp);
}

bool TMidiInRoute::SendNow(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  TMidiInModes modes;
  modes.ChSelect = chSelect_.load();
  modes.KeyVelocity = keyVelocity_.load();
  modes.PanelChannel = panelChannel_.load();
  modes.VolumePos = volumePos_.load();
  modes.WillCloseApp = closing_.load();
  const std::uint8_t note = data1 & 0x7F;
  const TMidiInPlan plan = PlanMidiIn(status, note, data2 & 0x7F, modes);
  IMWMIDIOut* out = out_.load();
  // Anything but a plain note is left to the window, as is a note that must first select a
  // channel.
  if (plan.Drop || plan.SelectChannel != 0 || !(plan.NoteOn || plan.NoteOff) || !out) return false;
  // A failing send ends this message's handling, as on the window's road.
  const TLiveSend live;
  try {
    const int ch = channel_.load();
    if (plan.ProgramChange) out->SendProgramChange(ch, program_.load());
    if (plan.NoteOn) {
      out->SendNoteOn(ch, note, plan.Velocity);
      // Stored only after the send succeeded, so a failed note-on leaves no channel behind.
      sounding_[note].store(static_cast<std::int8_t>(ch));
    }
    if (plan.NoteOff) {
      // Takes the channel and clears it in one step. A note begun on channel 3 ends on 3 even if
      // channel 5 is now published; with nothing recorded the current channel is used.
      const int on = sounding_[note].exchange(0);
      out->SendNoteOff(on != 0 ? on : ch, note, 0);
    }
  } catch (const std::exception&) {
  }
  // Also true after a caught failure, so the window does not send the note again.
  return true;
}

}  // namespace qv
