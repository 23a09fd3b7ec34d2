/*
 * Turns a stream error's code into one sentence for the user, adding the device's name only when
 * it was not found and leaving Reason out.
 */
#include "soundserver/soundserver_messages.h"

namespace qv {

std::string StreamErrorMessage(const TStreamError& error) {
  using E = EStreamError;
  // With Output false, NotFound and Device "Mic", the result is "Audio record device could not be
  // found: Mic".
  const std::string device = std::string("Audio ") + (error.Output ? "output" : "record") + " device could not be ";
  const std::string opening = device + "opened: ";
  switch (error.Code) {
    case E::None: return {};
    case E::NoOutputDevice: return "No audio output device";
    case E::NotFound: return device + "found: " + error.Device;
    case E::ServerSilent: return opening + "the sound server does not answer";
    case E::DeviceUnavailable: return opening + "the device is not available";
    case E::FormatUnsupported: return opening + "the format is not supported";
    case E::Refused: return opening + "the sound server refused the stream";
  }
  return {};
}

}  // namespace qv
