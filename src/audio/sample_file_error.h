#pragma once
// Why a beat track's sample file was not loaded: a code with its data. The words are
// SampleFileMessage's (audio_messages.h).
#include <string>
#include <utility>

#include "soundfile/audio_file_error.h"

namespace qv {

// A beat track plays short samples held in memory: a longer file is refused.
inline constexpr int kMaxBeatSampleSeconds = 60;

enum class ESampleFileError {
  None,
  Missing,     // nothing at the path
  Unreadable,  // Source: the reader's fault, None when it opened but gave no usable samples
  TooLong,     // beyond kMaxBeatSampleSeconds
};

struct TSampleFileError {
  TSampleFileError() = default;
  TSampleFileError(ESampleFileError code, std::string file, TAudioFileError source = {})
      : Code(code), File(std::move(file)), Source(std::move(source)) {}
  ESampleFileError Code = ESampleFileError::None;
  std::string File;        // the sample's path
  TAudioFileError Source;  // Unreadable: what the reader found
  explicit operator bool() const { return Code != ESampleFileError::None; }
};

}  // namespace qv
