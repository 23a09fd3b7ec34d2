#include "export/io/audio_export.h"

#include <algorithm>

#include "audio/io/audio_engine.h"
#include "audio/io/audio_stream.h"
#include "audio/io/embedded_synth.h"
#include "audio/mixer_rules.h"
#include "audio/track0_rules.h"
#include "effects/io/fx_proxy.h"
#include "export/event_source.h"
#include "export/io/sound_writer.h"
#include "sequencer/solo_mute.h"

namespace qv {

namespace {

// As during Play, and the export ends: a file without its effect would be a wrong one.
// The export's own helper stopped: the effect on track 0 is another copy, and stays.
const std::string kEffectStoppedExport =
    "The effect plug-in stopped working in the export. The export was stopped; no file was written. "
    "The effect on track 0 stays as it is.";

// The effect in a helper of the export's own, started on the export's thread (a helper ends
// with the thread that started it), its settings as the window's, waiting for every block.
std::shared_ptr<TFxProxy> LoadEffect(const TExportEffect& effect, std::string& error) {
  std::unique_ptr<TFxProxy> proxy =
      TFxProxy::Start(effect.File, effect.Vst3 ? EFxKind::Vst3 : EFxKind::Vst2, error);
  if (!proxy) return nullptr;
  if (effect.State && !proxy->SetState(*effect.State)) {
    error = "its settings could not be given to it";
    return nullptr;
  }
  proxy->SetWaitForResults(true);
  return std::shared_ptr<TFxProxy>(std::move(proxy));
}

}  // namespace

TAudioExportResult RenderSongAudio(const TProject& song, const TAudioExportSettings& settings,
                                   TAudioExportProgress& progress, const TFrameSink& sink) {
  TAudioExportResult result;
  const int rate = settings.Rate;
  if (!ExportRateValid(rate)) {
    result.Error =
        "The sample rate " + std::to_string(rate) + " Hz cannot be exported: choose 44100 or 48000 Hz.";
    return result;
  }
  TExportEventSource source(song);
  const TProject& played = source.Song();
  result.OnceThrough = source.OnceThrough();
  progress.TotalUs.store(source.EndUs());

  TEmbeddedSynth synth(settings.SoundFont.empty() ? DefaultSoundFontPath() : settings.SoundFont,
                       TEmbeddedSynth::TLoad::Now, rate);
  if (const std::string& error = synth.LoadError(); !error.empty()) {
    result.Error = error;
    return result;
  }
  TAudioEngine engine(synth);
  engine.PrepareOffline(kExportBlockFrames);
  synth.BeginStream();
  struct TEndStream {
    TEmbeddedSynth& s;
    ~TEndStream() { s.EndStream(); }
  } endStream{synth};
  const std::int64_t baseNs = engine.OfflineNowNs();

  // The mixers as the window sets them from the song.
  const TTrackVolumes volumes = ComputeVolumes(played);
  for (int t = 5; t <= kTracks; ++t) {
    TSamplePlayer& player = engine.Player(t - 5);
    if (const std::string& wav = played.Beat(t).WavFile; !wav.empty())
      if (std::string error = player.Load(wav); !error.empty()) result.Notes.push_back(std::move(error));
    player.SetVolume(volumes.Coef[t]);
  }
  TTrack0Chain& track0 = engine.Track0();
  track0.Equaliser().SetCoefficients(EqCoefficients(played.EqPos), rate);
  int filePlayer = -1;
  if (!settings.AudioFile.empty()) {
    std::shared_ptr<TAudioStream> stream;
    if (const std::string error = TAudioStream::Open(settings.AudioFile, rate, stream); !error.empty()) {
      result.Error = AudioUnreadableMessage(settings.AudioFile, error);
      return result;
    }
    filePlayer = PlayerForExtension(LowerExtension(settings.AudioFile));
    track0.Player(filePlayer).SetFile(stream);
    for (int input = 0; input < 2; ++input) track0.SetGain(input, static_cast<float>(volumes.Tr0));
  }
  std::shared_ptr<TFxProxy> effect;
  unsigned latency = 0;
  if (settings.Effect) {
    std::string error;
    effect = LoadEffect(*settings.Effect, error);
    if (!effect || !engine.SetInsert(EInsertMode::Effect, effect)) {
      result.Error = "The effect plug-in \"" + settings.Effect->File +
                     "\" could not be loaded for the export" +
                     (error.empty() ? std::string(".") : ": " + error + ".");
      return result;
    }
    latency = effect->Latency();
    engine.SetLatencyCompensation(latency);
  }

  // The graph sounds one block behind the events it is sent, and every path an effect's
  // latency later still: the file starts where the press of Play sounds.
  const std::int64_t lag = kExportBlockFrames + latency;
  const std::int64_t endFrame = FrameAt(source.EndUs(), rate);
  const std::int64_t maxTail = 3 * static_cast<std::int64_t>(rate);
  std::vector<TExportEvent> events;
  std::vector<float> block(2 * kExportBlockFrames);
  std::int64_t rendered = 0, quietAt = -1;
  bool fileStopped = false;
  for (;;) {
    if (progress.Cancel.load(std::memory_order_relaxed)) {
      result.Cancelled = true;
      return result;
    }
    if (!source.Ended()) {
      // Every event due before the next block's end: those of this block must be queued.
      events.clear();
      source.Pull((rendered + kExportBlockFrames) * 1'000'000 / rate + 1, events);
      for (const TExportEvent& e : events) {
        const std::int64_t stamp = baseNs + e.TimeUs * 1000;
        if (e.Kind == TExportEventKind::Midi) {
          synth.Send(e.Bytes.data(), e.Length, stamp);
        } else if (e.Track >= 5 && e.Track <= kTracks) {
          if (e.Kind == TExportEventKind::SampleStart)
            engine.Player(e.Track - 5).StartAt(stamp);
          else
            engine.Player(e.Track - 5).StopAt(stamp);
        }
      }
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
      result.Error = kEffectStoppedExport;
      return result;
    }
    const std::int64_t from = std::clamp<std::int64_t>(lag - rendered, 0, kExportBlockFrames);
    rendered += kExportBlockFrames;
    if (from < kExportBlockFrames) {
      const auto n = static_cast<std::size_t>(kExportBlockFrames - from);
      if (std::string error = sink(block.data() + 2 * from, n); !error.empty()) {
        result.Error = std::move(error);
        return result;
      }
      result.Frames += static_cast<std::int64_t>(n);
    }
    progress.DoneUs.store(std::min(source.EndUs(), result.Frames * 1'000'000 / rate),
                          std::memory_order_relaxed);
    // After the Stop the voices ring out; then what the delays still hold.
    if (!source.Ended() || rendered < endFrame + lag) continue;
    bool quiet = synth.ActiveVoices() == 0;
    for (int i = 0; i < kBeatTracks; ++i) quiet = quiet && !engine.Player(i).Playing();
    if (quiet && quietAt < 0) quietAt = rendered;
    if (quiet && rendered >= quietAt + lag) break;
    if (!quiet) quietAt = -1;
    if (rendered >= endFrame + lag + maxTail) break;
  }
  result.Ok = true;
  return result;
}

TAudioExportResult ExportSongAudio(const TProject& song, const TAudioExportSettings& settings,
                                   TAudioExportProgress& progress) {
  TAudioExportResult result;
  TSoundFileWriter writer;
  if (const std::string reason = writer.Open(settings.OutPath, settings.Format, settings.Rate);
      !reason.empty()) {
    result.Error = ExportWriteFailedMessage(settings.OutPath, reason);
    return result;
  }
  std::string writeError;
  result = RenderSongAudio(song, settings, progress, [&](const float* frames, std::size_t count) {
    writeError = writer.Write(frames, count);
    return writeError;
  });
  if (!writeError.empty()) result.Error = ExportWriteFailedMessage(settings.OutPath, writeError);
  if (!result.Ok) {
    writer.Abort();
    return result;
  }
  if (const std::string reason = writer.Commit(); !reason.empty()) {
    result.Ok = false;
    result.Error = ExportWriteFailedMessage(settings.OutPath, reason);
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
