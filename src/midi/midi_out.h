#pragma once
// The MIDI output interface the program plays through, and its encoder over a byte port.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv {

class EMWError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class EMWMIDIError : public EMWError {
public:
  using EMWError::EMWError;
};

using TMIDIChannel = int;  // 1..16; anything else raises EMWMIDIError

// Where encoded messages go: one device (the embedded synthesiser, an ALSA port).
// Send gets exactly the message's own bytes (1..3).
class IMidiPort {
public:
  virtual ~IMidiPort() = default;
  virtual void Send(const std::uint8_t* bytes, std::size_t length) = 0;
  virtual std::string Name() const = 0;
};

class IMWMIDIOut {
public:
  virtual ~IMWMIDIOut() = default;
  virtual void SendNoteOn(TMIDIChannel channel, int note, int velocity) = 0;
  virtual void SendNoteOff(TMIDIChannel channel, int note, int velocity) = 0;
  virtual void SendProgramChange(TMIDIChannel channel, int program) = 0;
  virtual void SendChannelVolumeChange(TMIDIChannel channel, int value) = 0;
  virtual void SendPanChange(TMIDIChannel channel, int value) = 0;
  virtual void SendModulationWheelChangeHR(TMIDIChannel channel, int value) = 0;
  virtual void SendPitchWheelChange(TMIDIChannel channel, int value) = 0;
  virtual void ResetAllControllers(TMIDIChannel channel) = 0;
  virtual void SwitchAllNotesOff(TMIDIChannel channel) = 0;
};

}  // namespace qv
