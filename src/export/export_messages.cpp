/*
 * Turns an export's error code and its data into the sentence the user reads. ExportMessage picks
 * the sentence by code and passes synthesiser and audio file errors on to their own message
 * functions. Write errors take two steps: ExportWriteReason gives the bare reason, and
 * ExportWriteFailedMessage sets it into the sentence.
 */
#include "export/export_messages.h"

#include "audio/audio_messages.h"
#include "export/audio_format.h"

namespace qv {

// The reasons carry no final full stop, because ExportWriteFailedMessage adds one.
std::string ExportWriteReason(const TExportError& error) {
  using E = EExportError;
  switch (error.Code) {
    case E::WriteNameInvalid: return "not a valid file name";
    case E::WriteNotRegular: return "not a regular file";
    case E::WriteFailed: return error.Reason;
    case E::WriteUntold: return "write error";
    case E::WriteClosed: return "the file is closed";
    default: return {};
  }
}

// The switch has no default, so a compiler that checks enum switches can point out a new code
// without a sentence.
std::string ExportMessage(const TExportError& error) {
  using E = EExportError;
  const std::string audio = "\"" + error.File + "\"";
  switch (error.Code) {
    case E::None: return {};
    case E::RateNotOffered:
      // The rates are spelled out here, so this text has to change together with kExportRates.
      return "The sample rate " + std::to_string(error.Rate) + " Hz cannot be exported: choose 44100 or 48000 Hz.";
    case E::TooLong: return ExportTooLongMessage(error.LengthUs);
    case E::SynthNotStarted: return SynthMessage(error.Synth);
    case E::AudioUnreadable: return AudioUnreadableMessage(error.Audio);
    case E::EffectNotLoaded:
      // An empty Reason ends the sentence at once; otherwise it follows a colon.
      return "The effect plug-in \"" + error.File + "\" could not be loaded for the export" +
             (error.Reason.empty() ? std::string(".") : ": " + error.Reason + ".");
    case E::EffectStateRefused:
      return "The effect plug-in \"" + error.File + "\" could not be loaded for the export: its settings could not be given to it.";
    case E::EffectParamUnknown:
      return "The effect plug-in \"" + error.File + "\" has no parameter \"" + error.Reason + "\".";
    case E::EffectStopped:
      return "The effect plug-in stopped working in the export. The export was stopped; no file was written. "
             "The effect on track 0 stays as it is.";
    case E::WriteNameInvalid:
    case E::WriteNotRegular:
    case E::WriteFailed:
    case E::WriteUntold:
    case E::WriteClosed: return ExportWriteFailedMessage(error.File, ExportWriteReason(error));
    case E::AudioNotOpened: return "Cannot open the audio file " + audio + ": " + AudioFileReason(error.Audio) + ".";
    case E::NoTimingFile: return "No timed lyrics for the audio file " + audio + " (no \"" + error.Timing + "\").";
    case E::TimingDoesNotFit: return "The timed lyrics \"" + error.Timing + "\" do not fit the audio file " + audio + ".";
  }
  return error.Reason;
}

std::string ExportTooLongMessage(std::int64_t us) {
  // Both lengths are rounded up to seconds, so a song one microsecond over the limit reads
  // "4:00:01" against "4:00:00".
  return "The song plays for " + ExportLengthText(us) + ", longer than the " + ExportLengthText(kMaxExportUs) +
         " an export may be: lower its repeat count. Nothing was written.";
}

std::string ExportWritingMessage(std::int64_t us, const std::string& path) {
  return "Writing " + ExportLengthText(us) + " of sound to \"" + path + "\".";
}

std::string ExportWriteFailedMessage(const std::string& path, const std::string& reason) {
  return "Cannot write \"" + path + "\": " + reason + ".";
}

std::string ExportDoneMessage(const std::string& path) { return "The song was exported to \"" + path + "\"."; }

}  // namespace qv
