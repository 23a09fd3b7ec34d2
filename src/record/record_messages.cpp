/*
 * Turns the codes and data of a recording's errors, rescue and progress into finished sentences.
 * RecordErrorMessage chooses by code and hands the stream cases to StreamErrorMessage and two
 * others to builders further down; RecordEndMessage joins its result to that of TakeRescueMessage.
 * An empty result means there is nothing to tell. The text is built from the arguments alone, with
 * no state kept between calls.
 */
#include "record/record_messages.h"

#include <cstdio>

#include "record/record_rules.h"
#include "soundserver/soundserver_messages.h"

namespace qv {
namespace {

// The phrase brings its own article, so it fits into the middle of a sentence. An empty name
// stands for the default device and is put in words, not shown as empty quotes.
std::string RecordDeviceText(const std::string& device) {
  return device.empty() ? "the default record device" : "the record device \"" + device + "\"";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string RecordErrorMessage(const TRecordError& error) {
  using E = ERecordError;
  // Each enumerator has its own return and there is no default, so a compiler that checks switches
  // can point out a new code without a sentence.
  switch (error.Code) {
    case E::None: return {};
    case E::CannotCreate: return CannotCreateMessage(error.File);
    case E::DeviceNotFound: return StreamErrorMessage({EStreamError::NotFound, false, error.Device});
    case E::ServerSilent: return StreamErrorMessage({EStreamError::ServerSilent, false});
    case E::StreamRefused: return StreamErrorMessage({EStreamError::Refused, false});
    case E::StartRefused: return "Audio record device could not be started: the sound server refused";
    case E::DeviceFailed: return StreamErrorMessage(error.Stream);
    case E::Closing: return "the recording is being closed";
    case E::RateChanged: return "the record device now captures at another rate";
    case E::NotWritten:
      return "Recording stopped: the file " + Quoted(FileNameOnly(error.File)) + " could not be written (" +
             error.Reason + "). What was recorded before is kept.";
    case E::InputEnded: return InputEndedMessage(error.File, error.Device, error.Frames, error.Rate);
  }
  // Reached only by a value outside the enumerators; the bare reason is then the best there is to
  // show.
  return error.Reason;
}

std::string TakeRescueMessage(const TTakeRescue& rescue) {
  const std::string quoted = Quoted(rescue.File);
  std::string message = "The recording could not be written: ";
  switch (rescue.Place) {
    // Drops the opening words already in message: a take still at its path gives an empty result,
    // which RecordEndMessage relies on.
    case ETakePlace::AtPath: return {};
    case ETakePlace::FolderGone:
      message += quoted + " no longer exists (its folder was removed while recording).";
      break;
    case ETakePlace::Gone: message += quoted + " no longer exists (it was deleted or moved while recording)."; break;
    case ETakePlace::Replaced:
      message += "another file took the place of " + quoted + " while recording, and is left as it is.";
      break;
  }
  // A saved copy settles the matter: Miss and Reason are looked at only when SavedAs is empty.
  if (!rescue.SavedAs.empty()) return message + " What was recorded is saved as " + Quoted(rescue.SavedAs) + ".";
  std::string reason = rescue.Reason;
  if (rescue.Miss == ERescueMiss::NoFreeName) reason = "no free name beside it";
  // None with no saved copy counts as not at hand, so the brackets are not left empty. Only System
  // keeps the reason that came with the rescue.
  if (rescue.Miss == ERescueMiss::NotAtHand || rescue.Miss == ERescueMiss::None)
    reason = "the recording's file is not at hand";
  return message + " What was recorded could not be saved (" + reason + ").";
}

std::string RecordEndMessage(const TRecordEnd& end) {
  const std::string error = RecordErrorMessage(end.Error), rescue = TakeRescueMessage(end.Rescue);
  // The space goes in only between two texts, so one alone has no stray blank before or after it.
  return error + (error.empty() || rescue.empty() ? "" : " ") + rescue;
}

std::string ArmedMessage(const std::string& file, const std::string& device) {
  std::string text = FileNameOnly(file) + ": press Play to start recording.";
  if (IsOutputMonitor(device)) text += " It records the program's own sound (" + device + "), not a microphone.";
  return text;
}

std::string WrittenMessage(const std::string& file) { return "Recorded to " + file; }

std::string ReplaceQuestion(const std::string& path) {
  return "File name already exists! Do you want to replace existing file " + Quoted(FileNameOnly(path)) + "?";
}

std::string CannotCreateMessage(const std::string& path) {
  return "Cannot create recording file " + Quoted(FileNameOnly(path)) + ".";
}

std::string LostSoundMessage(const std::string& path, unsigned long long lostFrames, unsigned rate) {
  // Besides the case of nothing lost, this keeps a zero rate out of the division below, which
  // would print no usable number.
  if (lostFrames == 0 || rate == 0) return {};
  char seconds[32];
  // 22050 frames lost at 44100 give "0.50". The buffer also holds the longest case, a 20-digit
  // count at rate 1 with its point and two decimals.
  std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(lostFrames) / rate);
  return "The recording " + Quoted(FileNameOnly(path)) + " lost " + seconds +
         " s of sound: the file could not be written fast enough.";
}

std::string InputMovedMessage(const std::string& path, const std::string& from, const std::string& to) {
  // Only the old input may be empty for the default device, so only it goes through
  // RecordDeviceText; the new one is quoted as it comes.
  return "The recording " + Quoted(FileNameOnly(path)) + " now records " + Quoted(to) +
         ": the sound server moved it there from " + RecordDeviceText(from) + ".";
}

std::string TakeGoesOnMessage(const std::string& path) {
  return "The sound is back: the recording " + Quoted(FileNameOnly(path)) +
         " goes on in the same file, with the song.";
}

std::string InputEndedMessage(const std::string& path, const std::string& device, unsigned long long frames,
                              unsigned rate) {
  // The path is shown whole, not cut to the name, because the sentence tells where the take is.
  // 330750 frames at 44100 read as "0:07.5".
  return "Recording stopped: " + RecordDeviceText(device) + " or the sound server went away. What was recorded (" +
         TakeLength(frames, rate) + ") is kept in " + Quoted(path) + ".";
}

}  // namespace qv
