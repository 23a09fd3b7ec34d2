#pragma once
// What the transport keeps for playback: the sequencer's timers and its display, and the
// outputs they play through. GUI thread only.
#include "midi/midi_out.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/ui/seq_display.h"
#include "window/ui/window_context.h"

namespace qv {

// The output used while no MIDI device is open: playback runs and sounds nothing.
class TNullMidiOut final : public IMWMIDIOut {
 public:
  void SendNoteOn(TMIDIChannel, int, int) override {}
  void SendNoteOff(TMIDIChannel, int, int) override {}
  void SendProgramChange(TMIDIChannel, int) override {}
  void SendChannelVolumeChange(TMIDIChannel, int) override {}
  void SendPanChange(TMIDIChannel, int) override {}
  void SendModulationWheelChangeHR(TMIDIChannel, int) override {}
  void SendPitchWheelChange(TMIDIChannel, int) override {}
  void ResetAllControllers(TMIDIChannel) override {}
  void SwitchAllNotesOff(TMIDIChannel) override {}
};

struct TTransportParts {
  TTransportParts(IWindowContext& context, TTransportPart& part, ITransportPartHost& host)
      : Display(context, part, host), Clock(context.Song(), TSeqOutputs{&NullMidi, nullptr, &Display, nullptr}) {}

  // The outputs for the next run; only while the step and strum timers are off.
  void ApplyOutputs(IMWMIDIOut* midi) {
    for (int t = 1; t <= kNoteTracks; ++t) Clock.TimerPicked(t).SetEnabled(false);
    Clock.Sequencer().SetOutputs(TSeqOutputs{midi ? midi : &NullMidi, Sampler, &Display, &Clock});
  }

  TFormSeqDisplay Display;
  TNullMidiOut NullMidi;
  IBeatSampler* Sampler = nullptr;
  TSequencerClock Clock;  // last: its timers stop before the rest goes
};

}  // namespace qv
