/*
 * Lists the MIDI inputs once, opens and closes them by index, and hands their messages to two
 * replaceable handlers. ALSA ports report through InputCallback and JACK ports through a lambda;
 * both end in Deliver, which sends data starting with 0xF0 to the system-exclusive handler and the
 * rest to the short-message handler. One index serves names_, apis_ and devices_, and a null entry
 * in devices_ means closed.
 */
#include "midi/io/midi_in.h"

#include <algorithm>

#include "midi/io/jack_midi.h"
#include "midi/io/rtmidi_ports.h"

namespace qv {

// Held by unique_ptr, so its address stays the same when Open moves it into devices_; RtMidi is
// given that address for its callback. Open fills either in or jack, and Close tells the two kinds
// apart by jack.
struct TMidiIn::TDevice {
  TMidiIn* owner = nullptr;
  int index = 0;
  std::unique_ptr<RtMidiIn> in;         // an ALSA port
  std::shared_ptr<TJackMidiPort> jack;  // a JACK port: opened and closed on the JACK thread
};

namespace {

constexpr std::chrono::milliseconds kJackInputClose{100};

void InputCallback(double /*deltaTime*/, std::vector<unsigned char>* message, void* user) {
  auto* device = static_cast<TMidiIn::TDevice*>(user);
  if (message && !message->empty()) device->owner->Deliver(device->index, message->data(), message->size());
}

}  // namespace

TMidiIn::TMidiIn(TMidiApi api) {
  for (TPortRef& port : ListPorts<RtMidiIn>(api)) {
    names_.push_back(std::move(port.Name));
    apis_.push_back(port.Api);
  }
  devices_.resize(names_.size());
}

TMidiIn::~TMidiIn() {
  try {
    CloseAll();
  } catch (const std::exception&) {
  }
}

void TMidiIn::CheckIndex(int aDeviceIndex) const {
  if (aDeviceIndex < 0 || aDeviceIndex >= static_cast<int>(names_.size()))
    throw EMWError({EMidiError::InIndex, aDeviceIndex});
}

bool TMidiIn::IsOpen(int aDeviceIndex) const {
  CheckIndex(aDeviceIndex);
  return devices_[aDeviceIndex] != nullptr;
}

void TMidiIn::Open(int aDeviceIndex) {
  // IsOpen also checks the index, so a bad one raises before anything is created.
  if (IsOpen(aDeviceIndex)) return;
  auto device = std::make_unique<TDevice>();
  device->owner = this;
  device->index = aDeviceIndex;
  if (apis_[aDeviceIndex] == TMidiApi::Jack) {
    // The lambda captures the owner and the index, not the TDevice, so a message arriving before
    // the slot below is filled is still delivered.
    device->jack = TJackMidiPort::Open(false, names_[aDeviceIndex],
                                       [this, aDeviceIndex](const std::uint8_t* bytes, std::size_t n) {
                                         Deliver(aDeviceIndex, bytes, n);
                                       });
    devices_[aDeviceIndex] = std::move(device);
    return;
  }
  try {
    device->in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "Quintavel");
    // Every message is passed on; the handler filters (active sensing included).
    device->in->ignoreTypes(false, false, false);
    device->in->setCallback(&InputCallback, device.get());
    // Ports may have moved since the list was made: open the one of that name.
    const unsigned count = device->in->getPortCount();
    // count stands for "not found": with 3 ports it starts at 3, a match at 1 sets it to 1 and
    // ends the loop, and 3 afterwards means no port has the name.
    unsigned port = count;
    for (unsigned i = 0; i < count && port == count; ++i)
      if (device->in->getPortName(i) == names_[aDeviceIndex]) port = i;
    if (port == count) throw EMWError({EMidiError::InNotFound, names_[aDeviceIndex]});
    device->in->openPort(port, "Quintavel Input");
  } catch (const EMWError&) {
    // Passed on unchanged, so InNotFound is not turned into a System error by the next handler.
    throw;
  } catch (const std::exception& e) {
    throw EMWError({EMidiError::System, 0, {}, e.what()});
  }
  // Stored only once the port is open: after a throw above, the slot stays null and the device
  // still counts as closed.
  devices_[aDeviceIndex] = std::move(device);
}

void TMidiIn::Close(int aDeviceIndex) {
  if (!IsOpen(aDeviceIndex)) return;
  // Empties the slot first, so the device counts as closed even if closing the port throws.
  std::unique_ptr<TDevice> device = std::move(devices_[aDeviceIndex]);
  if (device->jack) {
    // Delivers no more once this returns; the port's end is the JACK thread's.
    device->jack->Close(kJackInputClose);
    return;
  }
  try {
    // Returns after the input thread has ended: no callback follows.
    device->in->closePort();
    device->in->cancelCallback();
  } catch (const std::exception& e) {
    throw EMWError({EMidiError::System, 0, {}, e.what()});
  }
}

void TMidiIn::CloseAll() {
  for (int i = 0; i < static_cast<int>(names_.size()); ++i) Close(i);
}

void TMidiIn::SetOnMidiData(TOnMidiInData handler) {
  // An empty handler becomes a null pointer, which Deliver tests for. After the swap next holds
  // the old handler; being declared before the lock, it is released after the mutex is unlocked.
  auto next = handler ? std::make_shared<const TOnMidiInData>(std::move(handler)) : nullptr;
  std::lock_guard lock(handlerMutex_);
  onMidiData_.swap(next);
}

void TMidiIn::SetOnSysExData(TOnSysExData handler) {
  auto next = handler ? std::make_shared<const TOnSysExData>(std::move(handler)) : nullptr;
  std::lock_guard lock(handlerMutex_);
  onSysExData_.swap(next);
}

void TMidiIn::Deliver(int aDeviceIndex, const std::uint8_t* bytes, std::size_t length) {
  if (length == 0) return;
  if (bytes[0] == 0xF0) {
    // The mutex is held only while the pointer is copied, so the handler runs unlocked and may
    // itself replace the handlers; the copy keeps it alive until its call ends.
    const auto handler = [this] {
      std::lock_guard lock(handlerMutex_);
      return onSysExData_;
    }();
    if (!handler) return;
    // A message of 5,000 bytes arrives as pieces of 2,048, 2,048 and 904. Only the first is sure
    // to begin with 0xF0, and nothing marks the last.
    for (std::size_t at = 0; at < length; at += cSysExBufferSize) {
      const std::size_t n = std::min(cSysExBufferSize, length - at);
      (*handler)(aDeviceIndex, std::vector<std::uint8_t>(bytes + at, bytes + at + n));
    }
    return;
  }
  const auto handler = [this] {
    std::lock_guard lock(handlerMutex_);
    return onMidiData_;
  }();
  // Missing data bytes are passed as 0: the two bytes C0 05 arrive as status C0, data 5 and 0.
  if (handler) (*handler)(aDeviceIndex, bytes[0], length > 1 ? bytes[1] : 0, length > 2 ? bytes[2] : 0);
}

TMidiIn& MidiInput() {
  // The ports are listed at the first call; one that appears later is not added to this object.
  static TMidiIn input(TMidiApi::System);
  return input;
}

}  // namespace qv
