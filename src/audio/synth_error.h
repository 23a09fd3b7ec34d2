#pragma once
// Why the embedded synthesiser is silent: a code with its data. The words are SynthMessage's
// (audio_messages.h).
#include <string>
#include <utility>

namespace qv {

enum class ESynthError {
  None,
  ModuleNotLoaded,        // Reason: the module loader's words
  NotCreated,             // the library made no synthesiser
  SoundFontMissing,       // File: nothing there
  SoundFontNotAFile,      // File: a folder, a FIFO or a device
  SoundFontUnreadable,    // File, Reason: the system's words
  SoundFontNotASoundFont, // File: no RIFF "sfbk" header
  SoundFontDamaged,       // File: the library refused it
};

struct TSynthError {
  TSynthError() = default;
  TSynthError(ESynthError code, std::string file = {}, std::string reason = {})
      : Code(code), File(std::move(file)), Reason(std::move(reason)) {}
  ESynthError Code = ESynthError::None;
  std::string File;    // the SoundFont
  std::string Reason;  // ModuleNotLoaded, SoundFontUnreadable: the system's words
  explicit operator bool() const { return Code != ESynthError::None; }
};

}  // namespace qv
