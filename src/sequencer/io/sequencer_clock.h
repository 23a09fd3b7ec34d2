#pragma once
// The sequencer's timers: TimerBPM (one step per tick) and TimerPicked1..4 (the strums), all on
// one timer service so that their handlers never overlap. Start, Pause and Stop here are the
// sequencer's part of the transport, in the order that leaves nothing sounding.
// Threads: GUI
// Never call while holding SongLock().
#include <array>
#include <cstdint>
#include <memory>

#include "sequencer/io/multimedia_timer.h"
#include "sequencer/sequencer.h"

namespace qv {

class TSequencerClock : public IStrumTimers {
 public:
  // `outputs.Strums` is ignored: this clock strums.
  TSequencerClock(const TProject& song, TSeqOutputs outputs);
  ~TSequencerClock() override;  // timers off, thread joined

  TSequencer& Sequencer() { return sequencer_; }
  TMultimediaTimer& TimerBPM() { return timer_bpm_; }
  TMultimediaTimer& TimerPicked(int track) { return *timer_picked_[track - 1]; }

  // Play: voices on, step timer on (a running one goes on undisturbed).
  void Start();
  // Pause: the step timer off (a tick in flight has returned), strums ended, notes off.
  void Pause();
  // The program's own pause (the sound went away): as Pause, and the next Start keeps the step's
  // phase, its first tick as far off as the next one was, and lateNs later: the song went on that
  // long after the last frame that could sound, so it waits that much for the audio file.
  void Hold(std::int64_t lateNs);
  bool Held() const { return held_; }
  // Stop: the step timer off, everything silenced, the position back to slot 1.
  void Stop();
  bool Running() const { return timer_bpm_.Enabled(); }
  // UpdateBPM: the step period; a running timer restarts one new period later.
  void SetInterval(int intervalMs);

  // IStrumTimers, called by the sequencer from whichever thread decided.
  void StartStrum(int track, int gapMs) override;
  void StopStrum(int track) override;

 private:
  std::shared_ptr<TTimerService> service_;
  TSequencer sequencer_;
  TMultimediaTimer timer_bpm_;
  std::array<std::unique_ptr<TMultimediaTimer>, kNoteTracks> timer_picked_;
  bool held_ = false;
  std::int64_t heldDueNs_ = 0;
};

}  // namespace qv
