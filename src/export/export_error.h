#pragma once
// What went wrong in an export: a code with its data. The words are ExportMessage's
// (export_messages.h); nothing reads a code back out of them.
#include <cstdint>
#include <string>
#include <utility>

#include "audio/synth_error.h"
#include "soundfile/audio_file_error.h"

namespace qv {

enum class EExportError {
  None,
  RateNotOffered,      // Rate: not one of kExportRates
  TooLong,             // LengthUs: longer than kMaxExportUs
  SynthNotStarted,     // File: the SoundFont; Synth: why the synthesiser is silent
  AudioUnreadable,     // Audio: track 0's file could not be opened
  EffectNotLoaded,     // File: the plug-in; Reason: the host's words, or empty
  EffectStateRefused,  // File: the plug-in took no settings
  EffectParamUnknown,  // File: the plug-in; Reason: the parameter's name it does not have
  EffectStopped,       // the export's own helper stopped
  WriteNameInvalid,    // File: no file can be made under that name
  WriteNotRegular,     // File: the name is taken by a folder, a FIFO or a device
  WriteFailed,         // File, Reason: the system's (or libsndfile's) words
  WriteUntold,         // File: the encoder failed and said nothing
  WriteClosed,         // File: written after its end
  AudioNotOpened,      // File: the audio file of timed lyrics; Audio: why not
  NoTimingFile,        // File: the audio file; Timing: its timing file, not there
  TimingDoesNotFit,    // File: the audio file; Timing: its timing file, of another length
};

struct TExportError {
  TExportError() = default;
  TExportError(EExportError code, std::string file = {}, std::string reason = {})
      : Code(code), File(std::move(file)), Reason(std::move(reason)) {}
  EExportError Code = EExportError::None;
  std::string File;          // the file written or read
  std::string Reason;        // the system's or a library's words
  std::string Timing;        // NoTimingFile, TimingDoesNotFit: the timing file
  TAudioFileError Audio;     // AudioUnreadable, AudioNotOpened
  TSynthError Synth;         // SynthNotStarted
  std::int64_t LengthUs = 0; // TooLong
  int Rate = 0;              // RateNotOffered
  explicit operator bool() const { return Code != EExportError::None; }
};

}  // namespace qv
