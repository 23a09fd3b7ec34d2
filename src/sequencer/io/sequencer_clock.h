#pragma once
// The sequencer's timers: TimerBPM (one step per tick) and TimerPicked1..4 (the strums), all on
// one timer service so that their handlers never overlap. Start, Pause and Stop here are the
// sequencer's part of the transport, in the order that leaves nothing sounding.
// Threads: GUI
// Never call while holding SongLock().
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "sequencer/io/multimedia_timer.h"
#include "sequencer/sequencer.h"
#include "sync/sync_leader.h"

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
  // keepSounding (the same stream opened again): no note is cut, the next step ends them as it
  // would have; a strum whose tick comes during the hold ends there.
  void Hold(std::int64_t lateNs, bool keepSounding = false);
  bool Held() const { return held_; }
  // Stop: the step timer off, everything silenced, the position back to slot 1.
  void Stop();
  bool Running() const { return timer_bpm_.Enabled(); }
  // UpdateBPM: the step period; a running timer restarts one new period later.
  void SetInterval(int intervalMs);

  // Who hears the song's news (sync: MIDI clock out, JACK transport, Link); none: nobody. The
  // steps are told from the step timer's thread, the rest from the caller's.
  void SetSongListener(ISongListener* listener) { listener_.store(listener); }
  // While a leader's clock gives the steps (LeaderStep), the step timer does not run by itself.
  void SetLeaderSteps(bool on);
  bool LeaderSteps() const { return leaderSteps_.load(); }
  // The leader's next step, due at atNs (steady clock): played on the step timer's thread.
  void LeaderStep(std::int64_t atNs);

  // IStrumTimers, called by the sequencer from whichever thread decided.
  void StartStrum(int track, int gapMs) override;
  void StopStrum(int track) override;

 private:
  std::shared_ptr<TTimerService> service_;
  TSequencer sequencer_;
  TMultimediaTimer timer_bpm_;
  std::array<std::unique_ptr<TMultimediaTimer>, kNoteTracks> timer_picked_;
  void TellStarted();
  void TellStopped(bool paused);

  bool held_ = false;
  std::int64_t heldDueNs_ = 0;
  std::atomic<ISongListener*> listener_{nullptr};
  std::atomic<bool> leaderSteps_{false};
  bool told_ = false;  // the listener heard a start (or a leader's steps play) and no stop since
  int leaderInterval_ = 0;  // a period set while a leader gave the steps
};

}  // namespace qv
