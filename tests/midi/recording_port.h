#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi/midi_out.h"

namespace qvtest {

using Bytes = std::vector<std::uint8_t>;

// Keeps every message a device would get; can be told to fail from the n-th send on.
class RecordingPort : public qv::IMidiPort {
 public:
  void Send(const std::uint8_t* bytes, std::size_t length) override {
    if (failFrom >= 0 && static_cast<int>(sent.size()) >= failFrom) throw qv::EMWMIDIError("device failed");
    sent.emplace_back(bytes, bytes + length);
  }
  std::string Name() const override { return "Recorder"; }
  std::vector<Bytes> sent;
  int failFrom = -1;
};

}  // namespace qvtest
