#pragma once
// Why the audio engine's output stream did not open: a code with its data. The words are
// EngineErrorText's (audio_messages.h).
#include <string>
#include <utility>

#include "soundserver/stream_error.h"

namespace qv {

enum class EEngineError {
  None,
  StreamRefused,     // Stream: why the device stream did not open
  DeviceNotStereo,   // Device: it opened with other than two channels
  StreamNotStarted,  // the sound server did not start the stream
};

struct TEngineError {
  TEngineError() = default;
  TEngineError(EEngineError code, std::string device = {}, TStreamError stream = {})
      : Code(code), Device(std::move(device)), Stream(std::move(stream)) {}
  EEngineError Code = EEngineError::None;
  std::string Device;  // the output device's name as asked ("": the default)
  TStreamError Stream;  // StreamRefused: the device stream's value
  explicit operator bool() const { return Code != EEngineError::None; }
};

}  // namespace qv
