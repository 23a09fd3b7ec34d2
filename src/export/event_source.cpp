#include "export/event_source.h"

#include <algorithm>

#include "grid/cell_content.h"
#include "midi/device_change.h"
#include "midi/mw_midi_out.h"
#include "sequencer/play_length.h"
#include "sequencer/sequencer.h"
#include "sequencer/tempo.h"

namespace qv {
namespace {

constexpr int kStepTimer = 0;               // timers 1..4 are the strums of note tracks 1..4
constexpr std::int64_t kResolutionMs = 10;  // as TSequencerClock sets its timers

// What TSequencer sends, stamped with the clock's time and the track that sent it.
class TEventSink final : public IMidiPort, public IBeatSampler, public ISeqSendObserver {
 public:
  std::vector<TExportEvent>* Out = nullptr;  // null between pulls
  std::int64_t NowUs = 0;
  std::int64_t Step = -TExportEventSource::kLeadSteps;  // the press is the timer's tick 0
  std::int64_t StepUs = 0;                              // when that step's tick ran
  int Track = 0;

  void Send(const std::uint8_t* bytes, std::size_t length) override {
    if (!Out || length == 0 || length > 3) return;
    TExportEvent e = Make(TExportEventKind::Midi);
    e.Length = static_cast<std::uint8_t>(length);
    std::copy(bytes, bytes + length, e.Bytes.begin());
    Out->push_back(e);
  }
  std::string Name() const override { return "export"; }
  void Start(int track) override { Sample(TExportEventKind::SampleStart, track); }
  void Stop(int track) override { Sample(TExportEventKind::SampleStop, track); }
  void Sending(const TSeqAction& a) override { Track = a.Track; }

 private:
  TExportEvent Make(TExportEventKind kind) const {
    TExportEvent e;
    e.TimeUs = NowUs;
    e.Step = Step;
    e.StepOffsetUs = NowUs - StepUs;
    e.Kind = kind;
    e.Track = static_cast<std::uint8_t>(std::clamp(Track, 0, kTracks));
    return e;
  }
  void Sample(TExportEventKind kind, int track) {
    if (!Out) return;
    TExportEvent e = Make(kind);
    e.Track = static_cast<std::uint8_t>(std::clamp(track, 0, kTracks));
    Out->push_back(e);
  }
};

// TMultimediaTimer's rules on a shared service, without the threads: a timer ticks every
// period from the moment it was enabled; of two due at once, the one enabled first runs first.
struct TOfflineTimer {
  bool Enabled = false;
  std::int64_t IntervalMs = 0;
  std::int64_t DeadlineUs = 0;
  std::uint64_t Order = 0;  // when it was (re)started
};

bool AnyManualEntry(const TProject& song) {
  for (int t = 1; t <= kNoteTracks; ++t)
    if (song.Note(t).ManualEntry) return true;
  return false;
}

// The song as Play starts it: a track taking notes by hand starts empty and the song plays
// once; a song without a repeat count is played once through.
TProject PlayedCopy(const TProject& song) {
  TProject copy = song;
  for (int t = 1; t <= kNoteTracks; ++t)
    if (copy.Note(t).ManualEntry) ResetTrCellColor(copy.Grid, t);
  if (AnyManualEntry(copy)) copy.RepeatCount = 1;
  if (copy.RepeatCount <= 0) copy.RepeatCount = 1;
  return copy;
}

}  // namespace

std::int64_t FrameAt(std::int64_t timeUs, int rate) { return timeUs * rate / 1000000; }

struct TExportEventSource::TImpl final : IStrumTimers {
  explicit TImpl(const TProject& song)
      : once(song.RepeatCount <= 0 && !AnyManualEntry(song)),
        song(PlayedCopy(song)),
        sink(std::make_shared<TEventSink>()),
        midi(sink),
        sequencer(this->song, TSeqOutputs{&midi, sink.get(), nullptr, this, sink.get()}) {
    interval = ComputeTempo(this->song.BPMWhole, this->song.BPMTenths).Interval;
    const TPlayLength length =
        SeqMath(this->song.Arrangement, this->song.RepeatCount, this->song.StopDelay, interval);
    endUs = std::int64_t{length.GaugeMax} * interval * 1000;
  }

  void Restart(int id, std::int64_t intervalMs) {
    TOfflineTimer& t = timers[id];
    t.Enabled = true;
    t.IntervalMs = std::max(intervalMs, kResolutionMs);
    t.DeadlineUs = sink->NowUs + t.IntervalMs * 1000;
    t.Order = ++order;
  }

  // TSequencerClock::StartStrum: a new gap restarts a running strum timer, the same gap leaves it.
  void StartStrum(int track, int gapMs) override {
    if (!IsNoteTrack(track)) return;
    const std::int64_t gap = std::clamp(gapMs, 1, 65535);
    TOfflineTimer& t = timers[track];
    if (t.Enabled && std::max(gap, kResolutionMs) == t.IntervalMs) return;
    Restart(track, gap);
  }
  void StopStrum(int track) override {
    if (IsNoteTrack(track)) timers[track].Enabled = false;
  }

  int Due() const {
    int best = -1;
    for (int id = 0; id <= kNoteTracks; ++id) {
      const TOfflineTimer& t = timers[id];
      if (!t.Enabled) continue;
      if (best < 0 || t.DeadlineUs < timers[best].DeadlineUs ||
          (t.DeadlineUs == timers[best].DeadlineUs && t.Order < timers[best].Order))
        best = id;
    }
    return best;
  }

  void Begin() {
    sink->NowUs = 0;
    sink->Step = -TExportEventSource::kLeadSteps;
    sink->StepUs = 0;
    sink->Track = 0;
    SendChannelSettings(midi, song.Channels);
    sequencer.ResetPlayback();
    sequencer.ClearStoppa();
    Restart(kStepTimer, interval);
    started = true;
  }

  void Finish() {
    sink->NowUs = endUs;
    sink->Track = 0;
    sequencer.BeginStop();
    timers[kStepTimer].Enabled = false;
    sequencer.Silence();
    ended = true;
  }

  const bool once;
  const TProject song;
  std::shared_ptr<TEventSink> sink;
  TMWMIDIOut midi;
  TSequencer sequencer;
  std::array<TOfflineTimer, kNoteTracks + 1> timers{};
  std::uint64_t order = 0;
  int interval = 167;
  std::int64_t endUs = 0;
  bool started = false;
  bool ended = false;
};

TExportEventSource::TExportEventSource(const TProject& song) : impl_(std::make_unique<TImpl>(song)) {}

TExportEventSource::~TExportEventSource() { impl_->sink->Out = nullptr; }

bool TExportEventSource::Pull(std::int64_t untilUs, std::vector<TExportEvent>& out) {
  TImpl& m = *impl_;
  if (m.ended) return false;
  m.sink->Out = &out;
  if (!m.started && untilUs > 0) m.Begin();
  while (m.started && !m.ended) {
    const int id = m.Due();
    // Every tick due by the end runs before the Stop, which the play-position check calls after it.
    if (id < 0 || m.timers[id].DeadlineUs > m.endUs) {
      if (m.endUs >= untilUs) break;
      m.Finish();
      break;
    }
    TOfflineTimer& t = m.timers[id];
    if (t.DeadlineUs >= untilUs) break;
    m.sink->NowUs = t.DeadlineUs;
    m.sink->Track = 0;
    t.DeadlineUs += t.IntervalMs * 1000;
    if (id == kStepTimer) {
      ++m.sink->Step;
      m.sink->StepUs = m.sink->NowUs;
      m.sequencer.Tick();
    } else {
      m.sequencer.StrumTick(id);
    }
  }
  m.sink->Out = nullptr;
  return !m.ended;
}

bool TExportEventSource::Ended() const { return impl_->ended; }
std::int64_t TExportEventSource::EndUs() const { return impl_->endUs; }
bool TExportEventSource::OnceThrough() const { return impl_->once; }
int TExportEventSource::IntervalMs() const { return impl_->interval; }
const TProject& TExportEventSource::Song() const { return impl_->song; }

}  // namespace qv
