#pragma once
// Why a stream of the sound server did not open: a code with its data. The words are
// StreamErrorMessage's (soundserver_messages.h).
#include <string>
#include <utility>

namespace qv {

enum class EStreamError {
  None,
  NoOutputDevice,     // the server lists no device at all (output only)
  NotFound,           // Device: the name asked for is not listed
  ServerSilent,       // no client of the server, or it did not list its devices
  DeviceUnavailable,  // the device is not listed to the stream's client, or the server says so
  FormatUnsupported,  // the server does not take the stream's rate or channels
  Refused,            // the server refused the stream otherwise
};

struct TStreamError {
  TStreamError() = default;
  TStreamError(EStreamError code, bool output = true, std::string device = {}, std::string reason = {})
      : Code(code), Output(output), Device(std::move(device)), Reason(std::move(reason)) {}
  EStreamError Code = EStreamError::None;
  bool Output = true;  // the direction: output, or input (a record device)
  std::string Device;  // the device's name as asked ("": the default) or as chosen
  std::string Reason;  // the sound library's own words, where it gives any
  explicit operator bool() const { return Code != EStreamError::None; }
  bool operator==(const TStreamError&) const = default;
};

}  // namespace qv
