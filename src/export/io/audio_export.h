#pragma once
// The song and track 0 as a sound file: the song's events on the offline clock (the export's
// event source) played into a graph of the export's own (synthesiser, beat players, track 0
// with its mixer, equaliser and effect), rendered through the engine's callback code and never
// through the sound server, so the device's own stream is not touched.
//
// Memory is the graph's blocks and the event source's state, whatever the song's length.
// Runs on the caller's thread (the command line) or on an export thread of its own
// (TAudioExportJob); the progress and a cancel go by atomics.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/sample_file_error.h"
#include "effects/io/fx_proxy.h"
#include "export/audio_format.h"
#include "export/export_error.h"
#include "song/song_types.h"

namespace qv {

// Threads: GUI, export (the settings are copied at the start; progress by atomics)
// The effect on track 0 as the window holds it; the export loads it anew in a helper of its own.
struct TExportEffect {
  std::string File;  // an LV2 effect: its URI or bundle folder
  EFxKind Kind = EFxKind::Vst2;
  std::optional<std::string> State;  // the plug-in's settings, when it gave them
  // Set after the settings, by name (an LV2 control port's symbol, a VST parameter's index).
  std::vector<std::pair<std::string, double>> Params;
};

// The stages of an export, in order; Cancel is looked at in each, and a load that cannot be cut
// short (the SoundFont, track 0's file) is waited for in short steps and left to end by itself.
enum class EExportStage { Start, SoundFont, Samples, AudioFile, Effect, Render, Tail };

struct TAudioExportSettings {
  std::string OutPath;
  EExportFormat Format = EExportFormat::Wav16;
  int Rate = 44100;
  std::string AudioFile;  // track 0's file; empty: none
  std::string SoundFont;  // empty: the built-in synthesiser's default
  std::optional<TExportEffect> Effect;
  // Threads that render the synthesiser; 0: the machine's cores (ExportJobs). The file is the
  // same, sample for sample, whatever their number.
  int Jobs = 0;
  // Tests: called on the export's thread as each stage begins (a load once it is under way).
  std::function<void(EExportStage)> OnStage;
  // Tests: called on the thread that renders a part of the synthesiser, before each of its
  // chunks; a throw there is that thread's failure.
  std::function<void(int part)> OnPartRender;
};

struct TAudioExportProgress {
  std::atomic<std::int64_t> DoneUs{0};   // the song's time written
  std::atomic<std::int64_t> TotalUs{0};  // the song's length (its tail not counted)
  std::atomic<bool> Cancel{false};

  // Any thread: Cancel, and what the export waits for in a block (its effect's helper) is
  // given up, so a plug-in that hangs does not hold the Cancel.
  void CancelNow();
  // The export's thread: what CancelNow gives up (empty: nothing).
  void SetGiveUp(std::function<void()> giveUp);

 private:
  std::mutex giveUpMutex_;
  std::function<void()> giveUp_;
};

struct TAudioExportResult {
  bool Ok = false;
  bool Cancelled = false;
  TExportError Error;                   // None when Ok or Cancelled
  std::vector<TSampleFileError> Notes;  // told beside a success: a sample that could not be read
  std::int64_t Frames = 0;         // written
  bool OnceThrough = false;        // no repeat count: once through the arrangement
};

// Where the rendered frames go (interleaved stereo); returns why it failed, None when it took them.
using TFrameSink = std::function<TExportError(const float* interleaved, std::size_t frames)>;

// The graph's block; the export renders in blocks of this size.
inline constexpr unsigned kExportBlockFrames = 256;

// Threads an export renders on: asked (above 0), else the machine's cores that the process may
// run on; at most this many.
inline constexpr int kMostExportJobs = 64;
int ExportJobs(int asked);

// The song's length as the export plays it (its tail not counted), known before it starts.
std::int64_t ExportSongLengthUs(const TProject& song);
// None when the song may be exported; else why not (TooLong: longer than kMaxExportUs).
TExportError ExportLengthProblem(const TProject& song);

// Renders the song into sink.
TAudioExportResult RenderSongAudio(const TProject& song, const TAudioExportSettings& settings,
                                   TAudioExportProgress& progress, const TFrameSink& sink);
// Renders it into settings.OutPath, written beside and renamed into place at the end.
TAudioExportResult ExportSongAudio(const TProject& song, const TAudioExportSettings& settings,
                                   TAudioExportProgress& progress);

// Threads: GUI (start, progress, Cancel, the result), export (the job's work)
// One export on a thread of its own, with a copy of the song taken at the start.
class TAudioExportJob {
 public:
  TAudioExportJob(const TProject& song, TAudioExportSettings settings);
  ~TAudioExportJob();  // cancels and waits
  TAudioExportJob(const TAudioExportJob&) = delete;
  TAudioExportJob& operator=(const TAudioExportJob&) = delete;

  void Cancel() { progress_.CancelNow(); }  // acts within a wait step at any stage
  bool Done() const { return done_.load(std::memory_order_acquire); }
  const TAudioExportProgress& Progress() const { return progress_; }
  // Once Done.
  const TAudioExportResult& Result() const { return result_; }
  const TAudioExportSettings& Settings() const { return settings_; }

 private:
  const TProject song_;
  const TAudioExportSettings settings_;
  TAudioExportProgress progress_;
  TAudioExportResult result_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace qv
