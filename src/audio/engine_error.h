#pragma once
// Why the audio engine's output stream did not open: a code with its data. The words are
// EngineErrorText's (audio_messages.h).
#include <string>
#include <utility>

namespace qv {

enum class EEngineError {
  None,
  StreamRefused,     // Reason: the device stream's words
  DeviceNotStereo,   // Device: it opened with other than two channels
  StreamNotStarted,  // the sound server did not start the stream
};

struct TEngineError {
  TEngineError() = default;
  TEngineError(EEngineError code, std::string device = {}, std::string reason = {})
      : Code(code), Device(std::move(device)), Reason(std::move(reason)) {}
  EEngineError Code = EEngineError::None;
  std::string Device;  // the output device's name as asked ("": the default)
  std::string Reason;  // StreamRefused: the device stream's words
  explicit operator bool() const { return Code != EEngineError::None; }
};

}  // namespace qv
