#include "export/io/audio_export.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <deque>

#include "audio/io/audio_engine.h"
#include "audio/io/song_mix.h"
#include "audio/io/audio_stream.h"
#include "audio/io/embedded_synth.h"
#include "audio/io/synth_parts.h"
#include "audio/mixer_rules.h"
#include "audio/track0_rules.h"
#include "effects/io/fx_proxy.h"
#include "export/channel_load.h"
#include "export/event_source.h"
#include "export/export_tail.h"
#include "export/io/sound_writer.h"
#include "sequencer/solo_mute.h"
#include "sequencer/tempo.h"
#include "sequencer/voices.h"

namespace qv {

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(1);

bool Cancelled(const TAudioExportProgress& progress) {
  return progress.Cancel.load(std::memory_order_relaxed);
}

// Begins a stage: false when the export was cancelled.
bool Enter(const TAudioExportSettings& settings, const TAudioExportProgress& progress, EExportStage stage) {
  if (settings.OnStage) settings.OnStage(stage);
  return !Cancelled(progress);
}

// Loads that cannot be cut short run on counted threads of their own (as the effect's jobs do;
// the program's end waits for them, bounded), all at once, and are waited for in short steps: a
// Cancel leaves them to end by themselves with what they made. Empty when cancelled.
template <class T>
std::vector<std::shared_ptr<T>> LoadAside(std::vector<std::function<std::shared_ptr<T>()>> loads,
                                          const TAudioExportSettings& settings,
                                          const TAudioExportProgress& progress, EExportStage stage) {
  struct TSlot {
    std::atomic<bool> done{false};
    std::shared_ptr<T> value;
  };
  std::vector<std::shared_ptr<TSlot>> slots;
  for (std::function<std::shared_ptr<T>()>& load : loads) {
    auto slot = slots.emplace_back(std::make_shared<TSlot>());
    TFxProxy::RunOnThread([slot, load = std::move(load)]() mutable {
      slot->value = load();
      slot->done.store(true, std::memory_order_release);
      slot.reset();  // what nobody waits for any more ends here, while the thread is counted
    });
  }
  if (!Enter(settings, progress, stage)) return {};
  std::vector<std::shared_ptr<T>> values;
  for (const std::shared_ptr<TSlot>& slot : slots) {
    while (!slot->done.load(std::memory_order_acquire)) {
      if (Cancelled(progress)) return {};
      std::this_thread::sleep_for(kWaitStep);
    }
    values.push_back(std::move(slot->value));
  }
  return values;
}

struct TOpenedFile {
  TAudioFileError Error;
  std::shared_ptr<TAudioStream> Stream;
};

// The effect in a helper of the export's own, started on the export's thread (a helper ends
// with the thread that started it), its settings as the window's, waiting for every block.
// Every wait for the helper looks at Cancel between its steps and gives the helper up.
std::shared_ptr<TFxProxy> LoadEffect(const TExportEffect& effect, const TAudioExportSettings& settings,
                                     const TAudioExportProgress& progress, TExportError& error) {
  // The effect's own words say why it did not load.
  error = {EExportError::EffectNotLoaded, effect.File};
  TFxError failed;
  std::shared_ptr<TFxProxy> proxy = TFxProxy::Spawn(effect.File, effect.Kind, failed);
  if (!proxy) {
    error.Reason = FxErrorText(failed);
    return nullptr;
  }
  TFxProxy::SetWaitHook([&progress, p = proxy.get()] {
    if (Cancelled(progress)) p->Abandon();
  });
  struct TEndHook {
    ~TEndHook() { TFxProxy::SetWaitHook(nullptr); }
  } endHook;
  if (!Enter(settings, progress, EExportStage::Effect)) return nullptr;
  if (!proxy->AwaitLoaded(failed)) {
    error.Reason = FxErrorText(failed);
    return nullptr;
  }
  if (effect.State && !proxy->SetState(*effect.State)) {
    error = {EExportError::EffectStateRefused, effect.File};
    return nullptr;
  }
  for (const auto& [name, value] : effect.Params) {
    const std::optional<int> index = proxy->ParamIndex(name);
    if (!index) return nullptr;  // the helper stopped answering
    if (*index < 0 || !proxy->SetParam(*index, value)) {
      error = {EExportError::EffectParamUnknown, effect.File, name};
      return nullptr;
    }
  }
  proxy->SetWaitForResults(true);
  error = {};
  return proxy;
}

}  // namespace

void TAudioExportProgress::CancelNow() {
  Cancel.store(true);
  std::lock_guard lock(giveUpMutex_);
  if (giveUp_) giveUp_();
}

void TAudioExportProgress::SetGiveUp(std::function<void()> giveUp) {
  std::lock_guard lock(giveUpMutex_);
  giveUp_ = std::move(giveUp);
}

int ExportJobs(int asked) {
  if (asked > 0) return std::min(asked, kMostExportJobs);
  // The cores this process may run on (taskset, a container's share), of the machine's.
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = std::min(cores, CPU_COUNT(&allowed));
  return std::clamp(cores, 1, kMostExportJobs);
}

std::int64_t ExportSongLengthUs(const TProject& song) { return TExportEventSource(song).EndUs(); }

namespace {

TExportError TooLong(std::int64_t lengthUs) {
  TExportError error(EExportError::TooLong);
  error.LengthUs = lengthUs;
  return error;
}

}  // namespace

TExportError ExportLengthProblem(const TProject& song) {
  const std::int64_t length = ExportSongLengthUs(song);
  return length > kMaxExportUs ? TooLong(length) : TExportError();
}

TAudioExportResult RenderSongAudio(const TProject& song, const TAudioExportSettings& settings,
                                   TAudioExportProgress& progress, const TFrameSink& sink) {
  TAudioExportResult result;
  const auto cancelled = [&result] {
    result.Cancelled = true;
    return result;
  };
  if (!Enter(settings, progress, EExportStage::Start)) return cancelled();
  const int rate = settings.Rate;
  if (!ExportRateValid(rate)) {
    result.Error = {EExportError::RateNotOffered};
    result.Error.Rate = rate;
    return result;
  }
  TExportEventSource source(song);
  const TProject& played = source.Song();
  result.OnceThrough = source.OnceThrough();
  if (source.EndUs() > kMaxExportUs) {
    result.Error = TooLong(source.EndUs());
    return result;
  }
  progress.TotalUs.store(source.EndUs());

  // The synthesiser in parts, by how much each note sounds: the same parts on any number of
  // threads.
  const TSynthPlan plan = PlanSynthParts(ExportNoteLoads(played), kDrumChannel - 1);
  const std::string soundFont = settings.SoundFont.empty() ? DefaultSoundFontPath() : settings.SoundFont;
  // The library keeps a loaded font's samples for the next synthesiser that loads the same file,
  // but only once the first load has ended: the other parts read the font after it (their
  // synthesisers made meanwhile), and share them.
  auto firstLoaded = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::function<std::shared_ptr<TEmbeddedSynth>()>> loads;
  for (int part = 0; part < plan.Parts; ++part)
    loads.emplace_back([soundFont, rate, firstLoaded, part] {
      struct TEnd {
        std::atomic<bool>& loaded;
        bool first;
        ~TEnd() {
          if (!first) return;
          loaded.store(true);
          loaded.notify_all();
        }
      } end{*firstLoaded, part == 0};
      return std::make_shared<TEmbeddedSynth>(soundFont, TEmbeddedSynth::TLoad::Now, rate, [&] {
        if (part > 0) firstLoaded->wait(false);
      });
    });
  const std::vector<std::shared_ptr<TEmbeddedSynth>> synths =
      LoadAside<TEmbeddedSynth>(std::move(loads), settings, progress, EExportStage::SoundFont);
  if (synths.empty()) return cancelled();
  for (const std::shared_ptr<TEmbeddedSynth>& part : synths) {
    if (const TSynthError& error = part->LoadError()) {
      result.Error = {EExportError::SynthNotStarted, settings.SoundFont};
      result.Error.Synth = error;
      return result;
    }
  }
  TAudioEngine engine(*synths[0]);
  engine.PrepareOffline(kExportBlockFrames);
  std::vector<TEmbeddedSynth*> parts;
  for (const std::shared_ptr<TEmbeddedSynth>& part : synths) {
    part->BeginStream();
    parts.push_back(part.get());
  }
  struct TEndStreams {
    const std::vector<TEmbeddedSynth*>& parts;
    ~TEndStreams() {
      for (TEmbeddedSynth* part : parts) part->EndStream();
    }
  } endStreams{parts};
  TSynthParts synth(parts, plan, engine, kExportBlockFrames, ExportJobs(settings.Jobs), &progress.Cancel,
                    settings.OnPartRender);
  engine.SetOfflineSynth(&synth);
  const std::int64_t baseNs = engine.OfflineNowNs();

  // The mixers as the window sets them from the song.
  if (!Enter(settings, progress, EExportStage::Samples)) return cancelled();
  for (int t = 5; t <= kTracks; ++t) {
    if (Cancelled(progress)) return cancelled();
    if (const std::string& wav = played.Beat(t).WavFile; !wav.empty())
      if (TSampleFileError error = engine.Player(t - 5).Load(wav)) result.Notes.push_back(std::move(error));
  }
  ApplySongGains(engine, played);
  ApplySongEqualiser(engine, played, rate);
  TTrack0Chain& track0 = engine.Track0();
  int filePlayer = -1;
  if (!settings.AudioFile.empty()) {
    const std::string path = settings.AudioFile;
    const std::vector<std::shared_ptr<TOpenedFile>> files = LoadAside<TOpenedFile>(
        {[path, rate] {
          auto o = std::make_shared<TOpenedFile>();
          o->Error = TAudioStream::Open(path, rate, o->Stream);
          return o;
        }},
        settings, progress, EExportStage::AudioFile);
    if (files.empty()) return cancelled();
    const std::shared_ptr<TOpenedFile>& opened = files[0];
    if (opened->Error) {
      result.Error = {EExportError::AudioUnreadable, settings.AudioFile};
      result.Error.Audio = opened->Error;
      return result;
    }
    filePlayer = PlayerForExtension(LowerExtension(settings.AudioFile));
    track0.Player(filePlayer).SetFile(opened->Stream);
  }
  std::shared_ptr<TFxProxy> effect;
  unsigned latency = 0;
  if (settings.Effect) {
    TExportError error;
    effect = LoadEffect(*settings.Effect, settings, progress, error);
    if (Cancelled(progress)) return cancelled();
    bool inserted = false;
    if (effect) {
      TFxProxy::SetWaitHook([&progress, p = effect.get()] {
        if (Cancelled(progress)) p->Abandon();
      });
      inserted = engine.SetInsert(EInsertMode::Effect, effect);  // prepares it: a wait for the helper
      TFxProxy::SetWaitHook(nullptr);
      if (Cancelled(progress)) return cancelled();
    }
    if (!inserted) {
      result.Error = error ? error : TExportError(EExportError::EffectNotLoaded, settings.Effect->File);
      return result;
    }
    latency = effect->Latency();
    engine.SetLatencyCompensation(latency);
    // The song plays from its start at its tempo, as a Play from Stop.
    effect->SetTransport({true, ComputeTempo(played.BPMWhole, played.BPMTenths).BPM, 0});
    // A block waits for the helper's result: a Cancel gives the helper up, as a hang would.
    progress.SetGiveUp([fx = std::weak_ptr<TFxProxy>(effect)] {
      if (const std::shared_ptr<TFxProxy> p = fx.lock()) p->Abandon();
    });
  }
  struct TEndGiveUp {
    TAudioExportProgress& p;
    ~TEndGiveUp() { p.SetGiveUp(nullptr); }
  } endGiveUp{progress};

  // The graph sounds one block behind the events it is sent, and every path an effect's
  // latency later still: the file starts where the press of Play sounds.
  const std::int64_t lag = kExportBlockFrames + latency;
  const std::int64_t endFrame = FrameAt(source.EndUs(), rate);
  TExportTail tail(ExportSilenceLevel(settings.Format), rate, kExportTailMaxUs);
  std::vector<TExportEvent> events;
  std::deque<TExportEvent> players;  // the beat players' events, given at their block
  // The synthesiser's events a chunk at a time, ahead of the graph.
  const auto feedChunk = [&](std::int64_t chunk) {
    if (!source.Ended()) {
      events.clear();
      source.Pull((chunk + 1) * synth.ChunkFrames() * 1'000'000 / rate + 1, events);
      for (const TExportEvent& e : events) {
        if (e.Kind == TExportEventKind::Midi)
          synth.Send(e.Bytes.data(), e.Length, baseNs + e.TimeUs * 1000);
        else if (e.Track >= 5 && e.Track <= kTracks)
          players.push_back(e);
      }
    }
    synth.Kick(chunk);
  };
  std::vector<float> block(2 * kExportBlockFrames);
  std::int64_t rendered = 0, fed = 0;
  bool fileStopped = false;
  if (!Enter(settings, progress, EExportStage::Render)) return cancelled();
  for (bool inTail = false;;) {
    if (Cancelled(progress)) return cancelled();
    if (rendered % synth.ChunkFrames() == 0) {
      const std::int64_t chunk = rendered / synth.ChunkFrames();
      // The parts render ahead while the graph plays this chunk.
      for (; fed <= chunk + synth.ChunksAhead(); ++fed) feedChunk(fed);
      if (!synth.Await(chunk)) {
        if (Cancelled(progress)) return cancelled();
        // A part's thread failed: the file would lack its channels.
        result.Error = {EExportError::SynthNotStarted, settings.SoundFont};
        result.Error.Synth = {ESynthError::NotCreated};
        return result;
      }
    }
    // The beat players' events as the block's own pull gave them: those due before its end.
    const std::int64_t dueUs = (rendered + kExportBlockFrames) * 1'000'000 / rate + 1;
    for (; !players.empty() && players.front().TimeUs < dueUs; players.pop_front()) {
      const TExportEvent& e = players.front();
      const std::int64_t stamp = baseNs + e.TimeUs * 1000;
      if (e.Kind == TExportEventKind::SampleStart)
        engine.Player(e.Track - 5).StartAt(stamp);
      else
        engine.Player(e.Track - 5).StopAt(stamp);
    }
    // Offline a file player starts with the block after its Play: the one where Play sounds.
    if (filePlayer >= 0 && rendered == kExportBlockFrames) {
      track0.SetSwitch(filePlayer, true);
      track0.Player(filePlayer).Play();
    }
    if (filePlayer >= 0 && !fileStopped && source.Ended() && rendered >= endFrame + kExportBlockFrames) {
      track0.Player(filePlayer).Stop();  // the Stop's silence of track 0
      fileStopped = true;
    }
    engine.RenderOffline(block.data(), kExportBlockFrames);
    if (effect && effect->Failed()) {
      if (Cancelled(progress)) return cancelled();  // given up by the Cancel
      // As during Play: a file without its effect would be a wrong one. The export's own helper
      // stopped; the effect on track 0 is another copy, and stays.
      result.Error = {EExportError::EffectStopped};
      return result;
    }
    const std::int64_t from = std::clamp<std::int64_t>(lag - rendered, 0, kExportBlockFrames);
    rendered += kExportBlockFrames;
    if (from >= kExportBlockFrames) continue;
    const auto n = static_cast<std::size_t>(kExportBlockFrames - from);
    const float* written = block.data() + 2 * from;
    if (TExportError error = sink(written, n)) {
      result.Error = std::move(error);
      return result;
    }
    const std::int64_t before = result.Frames;
    result.Frames += static_cast<std::int64_t>(n);
    progress.DoneUs.store(std::min(source.EndUs(), result.Frames * 1'000'000 / rate),
                          std::memory_order_relaxed);
    // After the Stop the voices ring out and the delays empty, on the mix as the file holds it.
    if (!source.Ended() || result.Frames <= endFrame) continue;
    if (!inTail) {
      inTail = true;
      if (!Enter(settings, progress, EExportStage::Tail)) return cancelled();
    }
    const std::int64_t songPart = std::max<std::int64_t>(endFrame - before, 0);
    if (tail.Feed(written + 2 * songPart, n - static_cast<std::size_t>(songPart))) break;
  }
  result.Ok = true;
  return result;
}

TAudioExportResult ExportSongAudio(const TProject& song, const TAudioExportSettings& settings,
                                   TAudioExportProgress& progress) {
  TAudioExportResult result;
  // Refused before a file is made: a song that plays for days would fill the disk.
  if (result.Error = ExportLengthProblem(song); result.Error) return result;
  TSoundFileWriter writer;
  if (result.Error = writer.Open(settings.OutPath, settings.Format, settings.Rate); result.Error) return result;
  result = RenderSongAudio(song, settings, progress,
                           [&](const float* frames, std::size_t count) { return writer.Write(frames, count); });
  if (!result.Ok || Cancelled(progress)) {
    if (result.Ok) {  // cancelled after its last block: nothing is kept
      result = TAudioExportResult();
      result.Cancelled = true;
    }
    writer.Abort();
    return result;
  }
  if (TExportError failed = writer.Commit()) {
    result.Ok = false;
    result.Error = std::move(failed);
  }
  return result;
}

TAudioExportJob::TAudioExportJob(const TProject& song, TAudioExportSettings settings)
    : song_(song), settings_(std::move(settings)) {
  thread_ = std::thread([this] {
    result_ = ExportSongAudio(song_, settings_, progress_);
    done_.store(true, std::memory_order_release);
  });
}

TAudioExportJob::~TAudioExportJob() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

}  // namespace qv
