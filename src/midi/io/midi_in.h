#pragma once
// MIDI input devices over RtMidi: listed by name once, opened and closed by index. Every short
// message goes to OnMidiData (device index, status, data 1, data 2) on the device's input
// thread; system-exclusive data goes to OnSysExData in pieces of at most 2,048 bytes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/io/midi_devices.h"

class RtMidiIn;

namespace qv {

using TOnMidiInData =
    std::function<void(int aDeviceIndex, std::uint8_t aStatus, std::uint8_t aData1, std::uint8_t aData2)>;
using TOnSysExData = std::function<void(int aDeviceIndex, const std::vector<std::uint8_t>& data)>;

// Threads: GUI (open, close, the handlers' set-up); the handlers run on MIDI input
class TMidiIn {
 public:
  static constexpr std::size_t cSysExBufferSize = 2048;

  explicit TMidiIn(TMidiApi api = TMidiApi::Alsa);
  // Closes every open device: no handler runs after the object is gone.
  ~TMidiIn();
  TMidiIn(const TMidiIn&) = delete;
  TMidiIn& operator=(const TMidiIn&) = delete;

  const std::vector<std::string>& Devices() const { return names_; }
  // The API a listed device was found on.
  TMidiApi Api(int aDeviceIndex) const { return apis_.at(static_cast<std::size_t>(aDeviceIndex)); }

  // GUI thread. Raise EMWError "TMidiIn: Device index out of bounds! (%d)" for a bad index;
  // opening an open device or closing a closed one does nothing.
  void Open(int aDeviceIndex);
  void Close(int aDeviceIndex);
  void CloseAll();
  bool IsOpen(int aDeviceIndex) const;

  // May be set or replaced at any time, also while devices deliver.
  void SetOnMidiData(TOnMidiInData handler);
  void SetOnSysExData(TOnSysExData handler);

  // What a device delivers, as RtMidi hands it over (one complete message).
  void Deliver(int aDeviceIndex, const std::uint8_t* bytes, std::size_t length);

  struct TDevice;  // one open device and its RtMidi input

 private:
  void CheckIndex(int aDeviceIndex) const;

  std::vector<std::string> names_;
  std::vector<TMidiApi> apis_;  // the API each name was found on
  std::vector<std::unique_ptr<TDevice>> devices_;
  // Copied under the lock for each message, so a handler replaced meanwhile finishes its call.
  mutable std::mutex handlerMutex_;
  std::shared_ptr<const TOnMidiInData> onMidiData_;
  std::shared_ptr<const TOnSysExData> onSysExData_;
};

// The process-wide input object over the system's ports (ALSA, then JACK), created at first use.
TMidiIn& MidiInput();

}  // namespace qv

namespace qv {

// Binds the input object's data handler; a handler that throws ends that message only.
inline void BindMidiInput(TMidiIn& input, TOnMidiInData handler) {
  input.SetOnMidiData(
      [handler = std::move(handler)](int index, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        try {
          handler(index, status, data1, data2);
        } catch (const std::exception&) {
        }
      });
  input.SetOnSysExData([](int, const std::vector<std::uint8_t>&) {});  // accepted and dropped
}

inline void UnbindMidiInput(TMidiIn& input) {
  input.SetOnMidiData(nullptr);
  input.SetOnSysExData(nullptr);
}

}  // namespace qv
