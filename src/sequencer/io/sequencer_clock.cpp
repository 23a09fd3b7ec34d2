#include "sequencer/io/sequencer_clock.h"

#include <algorithm>
#include <utility>

#include "sync/midi_clock.h"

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
  timer_bpm_.SetOnTimer([this](TMultimediaTimer& timer) {
    if (leaderSteps_.load()) timer.SetEnabled(false);  // one step for each of the leader's
    const std::int64_t played = sequencer_.Tick();
    if (ISongListener* l = listener_.load(); l && played >= 0) l->SongStep(played, timer.TickDueNs());
  });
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
  if (leaderSteps_.load()) {
    held_ = false;
    // The leader's steps play it, and tell the followers it plays; its stop, whoever makes it,
    // is told as any other.
    told_ = listener_.load() != nullptr;
    return;
  }
  if (held_ && !timer_bpm_.Enabled())
    timer_bpm_.EnableAfter(heldDueNs_);
  else
    timer_bpm_.SetEnabled(true);
  held_ = false;
  TellStarted();
}

void TSequencerClock::TellStarted() {
  ISongListener* l = listener_.load();
  if (!l || told_) return;
  told_ = true;
  // A start from the top plays nothing on its first tick; its first step sounds a period later.
  const std::int64_t next = sequencer_.NextSongStep();
  const bool fromTop = next < 0;
  const std::int64_t step = StepNs(timer_bpm_.Interval());
  const std::int64_t due = timer_bpm_.NextDueNs() + (fromTop ? step : 0);
  l->SongTempo(StepBpm(step));  // every start tells the tempo it plays
  l->SongStarted(fromTop ? 0 : next, due, fromTop);
}

void TSequencerClock::TellStopped(bool paused) {
  ISongListener* l = listener_.load();
  if (!l || !told_) return;
  told_ = false;
  l->SongStopped(paused);
}

void TSequencerClock::SetLeaderSteps(bool on) {
  if (leaderSteps_.exchange(on) == on) return;
  timer_bpm_.SetEnabled(false);
  if (!on && leaderInterval_ != 0) SetInterval(std::exchange(leaderInterval_, 0));
}

void TSequencerClock::LeaderStep(std::int64_t atNs) {
  if (!leaderSteps_.load()) return;
  timer_bpm_.EnableAt(atNs);
}

void TSequencerClock::Hold(std::int64_t lateNs, bool keepSounding) {
  sequencer_.BeginPause();
  // A stream that ended long before (a frozen server told late) still holds the song to the file.
  constexpr std::int64_t kMostLateNs = 60'000'000'000;
  heldDueNs_ = timer_bpm_.Hold() + std::clamp<std::int64_t>(lateNs, 0, kMostLateNs);
  held_ = true;
  if (!keepSounding) sequencer_.SilenceNotes();
  TellStopped(true);
}

void TSequencerClock::Pause() {
  held_ = false;
  sequencer_.BeginPause();
  timer_bpm_.SetEnabled(false);
  sequencer_.SilenceNotes();
  TellStopped(true);
}

void TSequencerClock::Stop() {
  held_ = false;
  sequencer_.BeginStop();
  timer_bpm_.SetEnabled(false);
  sequencer_.Silence();
  sequencer_.ResetPlayback();
  TellStopped(false);
}

void TSequencerClock::SetInterval(int intervalMs) {
  const auto interval = static_cast<std::uint16_t>(std::clamp(intervalMs, 1, 65535));
  const bool changed = interval != timer_bpm_.Interval();
  // A leader's step waiting on the timer keeps its time: the new period counts once it ends.
  if (leaderSteps_.load()) {
    leaderInterval_ = interval;
    return;
  }
  timer_bpm_.SetInterval(interval);
  if (ISongListener* l = listener_.load(); l && changed) l->SongTempo(StepBpm(StepNs(interval)));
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
