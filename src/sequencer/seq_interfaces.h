#pragma once
// What the sequencer needs of its surroundings. The step engine calls these from the timer
// thread, never while it holds the song lock; implementations must not block on the GUI thread.

namespace qv {

// Threads: step timer and GUI, as sequencer.h says
// Beat-track WAV samples; implemented by the audio engine.
class IBeatSampler {
 public:
  virtual ~IBeatSampler() = default;
  virtual void Start(int track) = 0;  // track 5..12: play its sample from frame 0
  virtual void Stop(int track) = 0;   // stop it; nothing when it does not play
};

// Display updates for the GUI thread. Implementations collect them (no widget is touched here)
// and hand them over at Publish, which comes once after all the messages of a step were sent.
class ISeqDisplay {
 public:
  virtual ~ISeqDisplay() = default;
  virtual void StepShown(int box, int step) = 0;  // position row: this indicator current
  virtual void SlotInPlay(int slot) = 0;          // arrangement strip: slot 1..65 in play
  // Manual-entry cursor of note track 1..4 moved to (box, step): apply ApplyEntryCursor.
  virtual void EntryCursor(int track, int box, int step) = 0;
  virtual void ResetKeys() = 0;
  virtual void ShowNote(int note) = 0;        // light one key / staff head
  virtual void NoteCaption(int note) = 0;     // PanelANotes: name of the single note
  virtual void Counted(int totPlydSBxs) = 0;  // a counted tick: enable the play-position timer
  virtual void MidiError(const char* message) = 0;
  virtual void Publish() = 0;  // the updates collected so far are complete: show them
};

// The four strum timers; the core says when a strum starts or ends.
class IStrumTimers {
 public:
  virtual ~IStrumTimers() = default;
  virtual void StartStrum(int track, int gapMs) = 0;  // enable; a running one goes on
  virtual void StopStrum(int track) = 0;              // disable
};

}  // namespace qv
