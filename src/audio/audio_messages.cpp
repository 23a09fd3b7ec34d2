/*
 * Turns error codes and their data into the sentences the user reads. The functions only build and
 * return strings; showing them is left to the caller. PlayProblemReason gives a bare clause, which
 * AudioPlayProblemMessage puts in parentheses for the kinds it has no sentence of its own for.
 * Track 0's messages name the file without its folder, while those for beat samples and the
 * SoundFont give the path as they hold it.
 */
#include "audio/audio_messages.h"

#include <cstdio>
#include <filesystem>

#include "song/text_lines.h"
#include "soundserver/soundserver_messages.h"

namespace qv {
namespace {

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A frame of a file at rate frames a second, as m:ss.hh.
std::string PlaceInFile(std::int64_t frame, double rate) {
  // A rate of 0 or less gives 0:00.00 instead of a division by zero. Frame 2888550 at 44100 gives
  // 6550 hundredths, which the next step splits into 1 minute, 5 seconds and 50 hundredths:
  // 1:05.50.
  const auto hundredths = rate > 0 ? static_cast<long long>(static_cast<double>(frame) * 100 / rate) : 0LL;
  char place[32];
  std::snprintf(place, sizeof place, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return place;
}

}  // namespace

std::string AudioUnreadableMessage(const TAudioFileError& error) {
  return "The audio file \"" + FileName(error.File) + "\" could not be read " + InParentheses(AudioFileReason(error)) +
         ".";
}

// The length is not checked here, only reported. The singular is for exactly 1, so an empty file
// reads "0 sample frames".
std::string AudioTooShortMessage(const std::string& path, std::int64_t frames) {
  // Both players' thresholds come to 50,000 frames (the Ogg player counts thousands).
  return std::string(kAudioTooShort) + ": \"" + FileName(path) + "\" holds " + std::to_string(frames) +
         (frames == 1 ? " sample frame" : " sample frames") + ", at least 50000 are needed.";
}

std::string FileCutOffReason(std::int64_t frame, double rate) { return kFileCutOff + PlaceInFile(frame, rate); }

std::string PlayProblemReason(const TPlayProblem& problem) {
  using K = TPlayProblem::EKind;
  switch (problem.Kind) {
    case K::None: return {};
    case K::NotNumbers: return kSamplesNotNumbers;
    case K::Damaged: return kFileDamaged;
    case K::CutOff: return FileCutOffReason(problem.Frame, problem.Rate);
    case K::EndsEarly: return kFileEndsEarly;
    case K::Unseekable: return kFileUnseekable;
    case K::Unreadable: return AudioFileReason(problem.Source);
  }
  // Reached only by a Kind outside the enumerators, as the switch has no default.
  return AudioFileReason(problem.Source);
}

std::string AudioPlayProblemMessage(const std::string& path, const TPlayProblem& problem) {
  using K = TPlayProblem::EKind;
  const std::string name = "The audio file \"" + FileName(path) + "\"";
  // None has no case here and would read as a file that could not be read to its end, so call this
  // only for a real problem.
  switch (problem.Kind) {
    case K::CutOff:
      return name + " is damaged at " + PlaceInFile(problem.Frame, problem.Rate) + " and cut off there: no sound follows within 64 MB.";
    case K::NotNumbers: return name + " holds samples that are not numbers: they play as silence.";
    case K::Damaged: return name + " is damaged: what cannot be read is skipped, and it plays on.";
    default:
      return name + " could not be read to its end " + InParentheses(PlayProblemReason(problem)) +
             ": it ends where it could be read.";
  }
}

std::string SampleFileMessage(const TSampleFileError& error) {
  using E = ESampleFileError;
  switch (error.Code) {
    case E::None: return {};
    case E::Missing: return "Wave file could not be found: " + error.File;
    // The reason in parentheses is added only when Source holds an error; otherwise the sentence
    // ends with the path.
    case E::Unreadable:
      return "Wave file could not be read: " + error.File +
             (error.Source ? " (" + AudioFileReason(error.Source) + ")" : std::string());
    case E::TooLong:
      return "Wave file is longer than " + std::to_string(kMaxBeatSampleSeconds) + " seconds: " + error.File;
  }
  return {};
}

std::string EngineErrorText(const TEngineError& error) {
  using E = EEngineError;
  switch (error.Code) {
    case E::None: return {};
    case E::StreamRefused: return StreamErrorMessage(error.Stream);
    // Stream belongs to StreamRefused, so a stream error is made here from the engine's own
    // Device. Both cases then get their words from StreamErrorMessage.
    case E::DeviceNotStereo: return StreamErrorMessage({EStreamError::NotFound, true, error.Device});
    case E::StreamNotStarted: return "Audio output device could not be opened: the sound server did not start the stream";
  }
  return {};
}

std::string SoundFontFailedMessage(const std::string& path, const std::string& reason) {
  return "The SoundFont \"" + path + "\" could not be loaded (" + reason +
         "): MIDI output device 0 stays silent. Name another SoundFont in the environment variable "
         "QUINTAVEL_SOUNDFONT.";
}

std::string SynthMessage(const TSynthError& error) {
  using E = ESynthError;
  // Puts the file's path and the advice on naming another around each SoundFont reason, so the
  // cases below differ only in the clause they pass.
  const auto soundFont = [&error](const std::string& reason) { return SoundFontFailedMessage(error.File, reason); };
  switch (error.Code) {
    case E::None: return {};
    case E::ModuleNotLoaded: return "The synthesiser could not be started: " + error.Reason;
    case E::NotCreated: return "The synthesiser could not be started";
    case E::SoundFontMissing: return soundFont("the file does not exist");
    case E::SoundFontNotAFile: return soundFont("it is not a file");
    case E::SoundFontUnreadable: return soundFont("it cannot be read: " + error.Reason);
    case E::SoundFontNotASoundFont: return soundFont("it is not a SoundFont");
    case E::SoundFontDamaged: return soundFont("it is damaged or not a SoundFont");
  }
  // A code outside the enumerators still shows its Reason, where SampleFileMessage and
  // EngineErrorText return an empty text.
  return error.Reason;
}

}  // namespace qv
