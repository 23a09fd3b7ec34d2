/*
 * Runs the sound file export from a parsed command line request. The options are checked first,
 * then the project is loaded and its named files are checked, then the length is judged, and only
 * then does a job start on its own thread. The main thread polls that job, shows its progress and
 * turns a signal into a cancel through one shared flag. A wrong option ends with status 2, a
 * failed or cancelled export with 1, a written file with 0.
 */
#include "export/io/audio_export_command.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "audio/audio_messages.h"
#include "effects/io/fx_proxy.h"
#include "export/export_messages.h"
#include "export/io/audio_export.h"
#include "export/io/cli_status.h"
#include "project/project_loader.h"
#include "project/project_messages.h"

namespace qv {

namespace {

// Set by the signal handler and polled by RunJob. It is never cleared, so a signal that comes
// before the job exists still cancels it on the first pass of the loop.
std::atomic<bool> interrupted{false};

// Does no more than set the flag: printing or taking a lock is not allowed in a signal handler, so
// the cancel itself is made from RunJob's loop.
void OnSignal(int) { interrupted.store(true); }

int Wrong(const std::string& message) { return CliFail(message, 2); }

int RunJob(const TProject& song, const TAudioExportSettings& settings, bool terminal);

// --effect and its --effect-param NAME=VALUE; false for a malformed one.
bool ReadEffect(const TExportRequest& request, TExportEffect& effect, std::string& malformed) {
  effect.File = *request.Effect;
  effect.Kind = FxKindOf(effect.File);
  for (const std::string& param : request.EffectParams) {
    const std::size_t eq = param.find('=');
    double value = 0;
    const char* end = param.data() + param.size();
    // The missing '=' must be caught before the parse: npos + 1 wraps to 0, and a bare "5" would
    // then read as the value 5. from_chars ignores the locale, so the decimal point is a dot
    // everywhere.
    const auto [at, ec] = eq == std::string::npos
                              ? std::from_chars_result{nullptr, std::errc::invalid_argument}
                              : std::from_chars(param.data() + eq + 1, end, value);
    // "gain=0.5" passes. "=1" has no name, "gain=" no number, "gain=1x" stops before the end, and
    // "gain=inf" parses but is not finite.
    if (eq == 0 || eq == std::string::npos || ec != std::errc() || at != end || !std::isfinite(value)) {
      malformed = param;
      return false;
    }
    effect.Params.emplace_back(param.substr(0, eq), value);
  }
  return true;
}

// The whole of value as a decimal number; nothing when it is not one.
std::optional<int> WholeNumber(const std::string& value) {
  std::size_t used = 0;
  int number = 0;
  // stoi throws both when there are no digits and when the number does not fit an int; either way
  // the value is no number here.
  try {
    number = std::stoi(value, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // stoi stops quietly at the first character it cannot use: "44100x" gives 44100 with 5 of 6
  // characters used, and is refused here.
  if (used == 0 || used != value.size()) return std::nullopt;
  return number;
}

}  // namespace

int RunAudioExportCommand(const TExportRequest& request) {
  TAudioExportSettings settings;
  // Whether the option was given counts, not whether it has text: an empty one still overrides the
  // project's file and means no track 0 file.
  const bool audioGiven = request.AudioFile.has_value();
  if (audioGiven) settings.AudioFile = *request.AudioFile;
  if (request.Rate) {
    const std::optional<int> rate = WholeNumber(*request.Rate);
    if (!rate || !ExportRateValid(*rate)) return Wrong("--rate takes 44100 or 48000, not \"" + *request.Rate + "\"");
    settings.Rate = *rate;
  }
  if (request.Jobs) {
    const std::optional<int> jobs = WholeNumber(*request.Jobs);
    // 0 is refused although the settings use it for the machine's cores; leaving the option out
    // gives that.
    if (!jobs || *jobs < 1 || *jobs > kMostExportJobs)
      return Wrong("--jobs takes 1 to " + std::to_string(kMostExportJobs) + ", not \"" + *request.Jobs + "\"");
    settings.Jobs = *jobs;
  }
  if (request.Effect) {
    std::string malformed;
    if (!ReadEffect(request, settings.Effect.emplace(), malformed))
      return Wrong("--effect-param takes NAME=VALUE, not \"" + malformed + "\"");
  }
  settings.OutPath = request.Out;
  if (!ExportFormatOfExtension(settings.OutPath, settings.Format))
    return Wrong("\"" + settings.OutPath + "\": the file name must end in .wav, .flac or .ogg");

  const TProjLoadResult loaded = ReadProjectFile(request.Project, TProject(), ELoadMode::Open);
  if (!loaded.Ok()) return CliFail("\"" + request.Project + "\": " + ProjectMessage(loaded.Error));
  TProject song = loaded.Project->Song;
  // Mended as the window's load mends it: a missing beat sample plays its drum note.
  for (const TProjectError& missing : CheckNamedFiles(song, ELoadMode::Open, [](const std::string& path) {
         std::error_code ec;
         return std::filesystem::exists(path, ec);
       }))
    if (!audioGiven || missing.Code != EProjectError::AudioNotFound)
      std::fprintf(stderr, "quintavel: %s\n", ProjectMessage(missing).c_str());
  if (!audioGiven) settings.AudioFile = song.Track0.OrigFile;

  // Ctrl+C ends the export as Cancel does: nothing is left under the name.
  struct sigaction action {};
  // Installed after the load, so a signal during the load still ends the process in the default
  // way, before the export has begun.
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);

  // Refused before it starts, and said how long it will be before it does.
  if (const TExportError problem = ExportLengthProblem(song)) return CliFail(ExportMessage(problem));
  std::fprintf(stderr, "quintavel: %s\n",
               ExportWritingMessage(ExportSongLengthUs(song), settings.OutPath).c_str());

  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  // RunJob's job is destroyed before it returns, which joins the export thread; the status is kept
  // while the wait below runs.
  const int result = RunJob(song, settings, terminal);
  // A load a Cancel left behind ends before the program does.
  TFxProxy::AwaitThreads(std::chrono::seconds(10));
  return result;
}

namespace {

int RunJob(const TProject& song, const TAudioExportSettings& settings, bool terminal) {
  TAudioExportJob job(song, settings);
  // Short steps: Ctrl+C acts at once; the progress is shown every fifth.
  for (int step = 0; !job.Done(); ++step) {
    // The loop goes on after a cancel, since the result may be read only once Done is true. A
    // signal that comes after Done changes nothing.
    if (interrupted.load()) job.Cancel();
    // Five steps of 20 ms make about 100 ms between updates. When standard error is not a terminal
    // nothing is drawn, which keeps the carriage returns out of logs.
    if (terminal && step % 5 == 0) {
      const double done = job.Progress().DoneUs.load() / 1e6, total = job.Progress().TotalUs.load() / 1e6;
      std::fprintf(stderr, "\rExporting \"%s\": %s ", settings.OutPath.c_str(),
                   ExportProgressText(done, total).c_str());
      std::fflush(stderr);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (terminal) std::fprintf(stderr, "\n");
  // A reference into the job, valid while job is in scope.
  const TAudioExportResult& result = job.Result();
  for (const TSampleFileError& note : result.Notes)
    std::fprintf(stderr, "quintavel: %s\n", SampleFileMessage(note).c_str());
  // Tested before Ok: a cancelled export carries no error, so the failure branch would have no
  // reason to print.
  if (result.Cancelled) return CliFail(kExportCancelled);
  if (!result.Ok) return CliFail(ExportMessage(result.Error));
  if (result.OnceThrough) std::fprintf(stderr, "quintavel: %s\n", kOnceThroughNote);
  std::fprintf(stderr, "quintavel: %s\n", ExportDoneMessage(settings.OutPath).c_str());
  return 0;
}

}  // namespace

}  // namespace qv
