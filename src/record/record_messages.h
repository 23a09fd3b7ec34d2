#pragma once
// Every sentence of a recording the user sees, in one place. The recorder and its devices return
// what went wrong as a code with its data (the file, the device, the system's reason); the words
// are made here from it, and nothing reads a message back.
#include <cstdint>
#include <string>
#include <utility>

#include "soundserver/stream_error.h"

namespace qv {

inline constexpr const char* kNoRecDeviceRecord =
    "Audio record device could not be found. Please close the program, then open the \"Control Panel\" "
    "and set some record device to enabled.";
inline constexpr const char* kNoRecDeviceSettings =
    "Audio record device could not be found. Please close Quintavel, then open the Control Panel and set "
    "some record device to enabled.";
inline constexpr const char* kAddingBusy = "Quintavel is busy, adding process is running.";
inline constexpr const char* kOnlyMonitorsNote =
    "The only record devices are monitors of sound outputs: a take records the program's own sound, "
    "not a microphone.";

// The record file's own reasons, where the system gives none.
inline constexpr const char* kNotValidFileName = "not a valid file name";
inline constexpr const char* kNotRegularFile = "not a regular file";
inline constexpr const char* kFileClosed = "the file is closed";
inline constexpr const char* kWriteError = "write error";

enum class ERecordError {
  None,
  CannotCreate,    // File; Reason: the system's (not told)
  DeviceNotFound,  // Device: the name asked for
  ServerSilent,    // the capture's open: the sound server does not answer
  StreamRefused,   // the capture's open: the server refused its stream
  StartRefused,    // the capture's start: the server refused
  DeviceFailed,    // Device: the name asked for; Stream: why the sound-server client did not open it
  Closing,         // a reopen while the take is being closed
  RateChanged,     // a reopened capture at another rate than the take's
  NotWritten,      // File; Reason: why the file could not be written
  InputEnded,      // File, Device, Frames and Rate: what the take kept
};

struct TRecordError {
  TRecordError() = default;
  TRecordError(ERecordError code, std::string file = {}, std::string device = {}, std::string reason = {},
               unsigned long long frames = 0, unsigned rate = 0)
      : Code(code), File(std::move(file)), Device(std::move(device)), Reason(std::move(reason)), Frames(frames),
        Rate(rate) {}
  TRecordError(ERecordError code, std::string device, TStreamError stream)
      : Code(code), Device(std::move(device)), Stream(std::move(stream)) {}
  ERecordError Code = ERecordError::None;
  std::string File;
  std::string Device;
  std::string Reason;
  unsigned long long Frames = 0;  // InputEnded: frames written, at Rate
  unsigned Rate = 0;
  TStreamError Stream;  // DeviceFailed
  explicit operator bool() const { return Code != ERecordError::None; }
  bool operator==(const TRecordError&) const = default;
};

// The sentence of an error (empty for none).
std::string RecordErrorMessage(const TRecordError& error);

// Where a finished take stands against the path it was made at, and, for one no longer there,
// what became of it.
enum class ETakePlace { AtPath, FolderGone, Gone, Replaced };
enum class ERescueMiss { None, NotAtHand, NoFreeName, System };
struct TTakeRescue {
  TTakeRescue() = default;
  TTakeRescue(ETakePlace place, std::string file, std::string savedAs = {}, ERescueMiss miss = ERescueMiss::None,
              std::string reason = {})
      : Place(place), File(std::move(file)), SavedAs(std::move(savedAs)), Miss(miss), Reason(std::move(reason)) {}
  ETakePlace Place = ETakePlace::AtPath;
  std::string File;     // the take's path
  std::string SavedAs;  // the copy's path; empty: not saved
  ERescueMiss Miss = ERescueMiss::None;
  std::string Reason;   // System: the system's reason the copy failed
  bool operator==(const TTakeRescue&) const = default;
};

// "The recording could not be written: ..." with where it was saved; empty while at its path.
std::string TakeRescueMessage(const TTakeRescue& rescue);

// How a recording ended: what stopped it (a write error, a device that failed, an input that
// ended), a take moved away from its path, and lost sound.
struct TRecordEnd {
  TRecordError Error;
  TTakeRescue Rescue;
  std::uint64_t LostFrames = 0;
  unsigned Rate = 0;  // the rate the lost frames were counted at
};

// The end's message: the error's, then the rescue's (empty when it ended well).
std::string RecordEndMessage(const TRecordEnd& end);

// The message panel's text while a recording is armed on device, and after it has been written.
std::string ArmedMessage(const std::string& file, const std::string& device);
std::string WrittenMessage(const std::string& file);

// 'File name already exists! Do you want to replace existing file "<name>"?'
std::string ReplaceQuestion(const std::string& path);

// 'Cannot create recording file "<name>".'
std::string CannotCreateMessage(const std::string& path);

// The message for sound lost because the file was written too slowly; empty when none was.
std::string LostSoundMessage(const std::string& path, unsigned long long lostFrames, unsigned rate);

// The server moved a running take to another input (its own went away): to is the input it
// records now, from the one before ("" = the default record device).
std::string InputMovedMessage(const std::string& path, const std::string& from, const std::string& to);
// The sound came back with the input of a take that its loss held: it goes on in its file.
std::string TakeGoesOnMessage(const std::string& path);
// The message for a take whose record device or sound server went away: the recording stopped,
// what it kept and where.
std::string InputEndedMessage(const std::string& path, const std::string& device, unsigned long long frames,
                              unsigned rate);

}  // namespace qv
