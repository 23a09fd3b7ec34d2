#include "sequencer/io/sequencer_clock.h"

#include <algorithm>

namespace qv {
namespace {

constexpr std::uint16_t kTimerResolution = 10;

}  // namespace

TSequencerClock::TSequencerClock(const TProject& song, TSeqOutputs outputs)
    : service_(std::make_shared<TTimerService>()), sequencer_(song, outputs), timer_bpm_(service_) {
  outputs.Strums = this;
  sequencer_.SetOutputs(outputs);
  timer_bpm_.SetInterval(167);
  timer_bpm_.SetResolution(kTimerResolution);
  timer_bpm_.SetOnTimer([this](TMultimediaTimer&) { sequencer_.Tick(); });
  for (int t = 1; t <= kNoteTracks; ++t) {
    auto timer = std::make_unique<TMultimediaTimer>(service_);
    timer->SetInterval(5);
    timer->SetResolution(kTimerResolution);
    timer->SetOnTimer([this, t](TMultimediaTimer&) { sequencer_.StrumTick(t); });
    timer_picked_[t - 1] = std::move(timer);
  }
}

TSequencerClock::~TSequencerClock() {
  timer_bpm_.SetEnabled(false);
  for (auto& t : timer_picked_) t->SetEnabled(false);
}

void TSequencerClock::Start() {
  sequencer_.ClearStoppa();
  if (held_ && !timer_bpm_.Enabled())
    timer_bpm_.EnableAfter(heldDueNs_);
  else
    timer_bpm_.SetEnabled(true);
  held_ = false;
}

void TSequencerClock::Hold(std::int64_t lateNs) {
  sequencer_.BeginPause();
  // A stream that ended long before (a frozen server told late) still holds the song to the file.
  constexpr std::int64_t kMostLateNs = 60'000'000'000;
  heldDueNs_ = timer_bpm_.Hold() + std::clamp<std::int64_t>(lateNs, 0, kMostLateNs);
  held_ = true;
  sequencer_.SilenceNotes();
}

void TSequencerClock::Pause() {
  held_ = false;
  sequencer_.BeginPause();
  timer_bpm_.SetEnabled(false);
  sequencer_.SilenceNotes();
}

void TSequencerClock::Stop() {
  held_ = false;
  sequencer_.BeginStop();
  timer_bpm_.SetEnabled(false);
  sequencer_.Silence();
  sequencer_.ResetPlayback();
}

void TSequencerClock::SetInterval(int intervalMs) {
  timer_bpm_.SetInterval(static_cast<std::uint16_t>(std::clamp(intervalMs, 1, 65535)));
}

void TSequencerClock::StartStrum(int track, int gapMs) {
  if (!IsNoteTrack(track)) return;
  TMultimediaTimer& timer = TimerPicked(track);
  timer.SetInterval(static_cast<std::uint16_t>(std::clamp(gapMs, 1, 65535)));
  timer.SetEnabled(true);
}

void TSequencerClock::StopStrum(int track) {
  if (IsNoteTrack(track)) TimerPicked(track).SetEnabled(false);
}

}  // namespace qv
