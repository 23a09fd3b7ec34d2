#pragma once
// The sequencer: the step engine and the voices over the song, with their playback state.
// Each entry point takes SongLock() for its decisions only, then sends what it decided
// (MIDI, samples, strum timers, display) with the lock released.
//
// Threads: step timer (Tick, StrumTick), GUI (the rest); never while holding SongLock()
#include <array>
#include <cstdint>

#include "midi/midi_out.h"
#include "sequencer/seq_interfaces.h"
#include "sequencer/seq_state.h"
#include "song/song_types.h"

namespace qv {

// Told of each action just before it is sent: the export learns which track sent a message.
class ISeqSendObserver {
 public:
  virtual ~ISeqSendObserver() = default;
  virtual void Sending(const TSeqAction& action) = 0;
};

struct TSeqOutputs {
  IMWMIDIOut* Midi = nullptr;  // unassigned: nothing is sent
  IBeatSampler* Sampler = nullptr;
  ISeqDisplay* Display = nullptr;
  IStrumTimers* Strums = nullptr;
  ISeqSendObserver* Observer = nullptr;
};

// Sends actions in order. MIDI errors go to the display (a tick must not throw).
void DispatchActions(const TSeqActions& actions, const TSeqOutputs& outputs);

class TSequencer {
 public:
  TSequencer(const TProject& song, TSeqOutputs outputs);

  void SetOutputs(TSeqOutputs outputs);  // while the timers are off

  // Threads: step timer
  // TimerBPM: Play. Returns the place of the step it played (sync_leader.h: slot x 16 + step),
  // -1 when it played none (the first tick of a start, a pause, the song's end).
  std::int64_t Tick();
  void StrumTick(int track);  // TimerPicked1..4

  // Threads: GUI
  // The transport's part of Play, Pause and Stop.
  void ClearStoppa();         // Play: voices sound again
  void BeginPause();          // Stoppa: a tick in flight starts no sound
  void BeginStop();           // Stoppa, Lnr 0, StepNr 20: a later tick changes nothing
  void SilenceNotes();        // Pause: strums ended, notes off on all channels
  void Silence();             // Stop: the same, and every sample stopped
  void StopNoteTracks();      // Stp1_4
  void StopTrack(int track);  // StpTr1..StpTr4
  void ResetPlayback();       // after Stop or a load: from slot 1, step 0
  void Locate(std::int64_t songStep);  // the next tick plays there (slot x 16 + step)

  void SetShowTrack(int track);  // SpBtnShow1..4
  TSeqState State() const;       // a copy, for the gauge and the display
  // Where the next tick plays (slot x 16 + step), -1 before the first step of a start.
  std::int64_t NextSongStep() const;

 private:
  template <class F>
  void Run(F&& decide);

  const TProject& song_;
  TSeqOutputs outputs_;
  TSeqState state_;  // guarded by SongLock()
  // Reused by the timer thread to avoid allocation: one for the steps, one per strum.
  TSeqActions actions_;
  std::array<TSeqActions, kNoteTracks> strum_actions_;
};

}  // namespace qv
