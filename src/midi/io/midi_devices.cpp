/*
 * Builds one numbered list of outputs, the embedded synthesiser first and the listed system ports
 * after it, and turns an id into a shared device on demand. OpenPort picks the port type from the
 * id and its API, and MidiOut wraps that port in a TMWMIDIOut. The tables keep weak references to
 * both, so the list itself keeps no device open. Bytes pass through TDevicePort::Send to the
 * port's own DoSend and then to the log. mutex_ guards the two tables of weak references; the
 * names and APIs stay as the constructor left them.
 */
#include "midi/io/midi_devices.h"

#include <unistd.h>

#include "audio/io/embedded_synth.h"
#include "audio/io/event_time.h"
#include "midi/io/jack_midi.h"
#include "midi/io/midi_log.h"
#include "midi/io/rtmidi_ports.h"
#include "midi/live_send.h"
#include "midi/mw_midi_out.h"
#include "song/song_lock.h"

namespace qv {

bool AlsaSequencerAvailable() { return ::access("/dev/snd/seq", R_OK | W_OK) == 0; }

void TDevicePort::Send(const std::uint8_t* bytes, std::size_t length) {
  // Sending comes first, so a message whose DoSend throws is not logged.
  DoSend(bytes, length);
  TMidiLog::Global().Append(bytes, length);
}

namespace {

class TSynthPort final : public TDevicePort {
 public:
  explicit TSynthPort(TEmbeddedSynth& synth) : synth_(synth) {}
  std::string Name() const override { return kEmbeddedSynthName; }

 private:
  void DoSend(const std::uint8_t* bytes, std::size_t length) override {
    // A live event sounds in the next block rendered; the song's at the frame of its send time.
    synth_.Send(bytes, length, TLiveSend::Active() ? kStampNow : MonotonicNanos());
  }
  TEmbeddedSynth& synth_;
};

class TRtMidiPort final : public TDevicePort {
 public:
  explicit TRtMidiPort(const std::string& name) : name_(name) {
    try {
      out_ = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Quintavel");
      const unsigned count = out_->getPortCount();
      // The port is looked up by name because its number may differ from the one it had when the
      // list was made; of several ports with the same name, the first is opened.
      for (unsigned i = 0; i < count; ++i)
        if (out_->getPortName(i) == name) {
          out_->openPort(i, "Quintavel Output");
          return;
        }
    } catch (const std::exception& e) {
      throw EMWMIDIError({EMidiError::System, 0, {}, e.what()});
    }
    throw EMWMIDIError({EMidiError::OutNotFound, name});
  }
  ~TRtMidiPort() override {
    // An exception leaving a destructor would end the program, so a failed close is swallowed.
    try {
      out_->closePort();
    } catch (const std::exception&) {
    }
  }
  std::string Name() const override { return name_; }

 private:
  void DoSend(const std::uint8_t* bytes, std::size_t length) override {
    // RtMidi takes one sender at a time. The lock lends the step timer's priority to a window
    // thread caught holding it, so a tick waits at most for one message's send.
    std::lock_guard lock(sendMutex_);
    try {
      out_->sendMessage(bytes, length);
    } catch (const std::exception& e) {
      throw EMWMIDIError({EMidiError::System, 0, {}, e.what()});
    }
  }
  std::string name_;
  TPriorityMutex sendMutex_;
  std::unique_ptr<RtMidiOut> out_;
};

// A port of the program's JACK client connected to another client's MIDI input.
class TJackOutPort final : public TDevicePort {
 public:
  explicit TJackOutPort(const std::string& name) : port_(TJackMidiPort::Open(true, name)) {}
  std::string Name() const override { return port_->Peer(); }
  TMidiOutStatus Status() const override {
    switch (port_->State()) {
      case TJackPortState::Ready: return {};
      case TJackPortState::Opening: return {EMidiOutState::Opening, port_->Peer()};
      case TJackPortState::Waiting: return {EMidiOutState::Silent, port_->Peer(), port_->Problem()};
      // Leaves the switch for the return below, which reports the problem along with the peer's
      // name.
      case TJackPortState::Failed: break;
    }
    return {EMidiOutState::Failed, port_->Peer(), port_->Problem()};
  }

 private:
  void DoSend(const std::uint8_t* bytes, std::size_t length) override { port_->Send(bytes, length); }
  std::shared_ptr<TJackMidiPort> port_;
};

}  // namespace

TMidiOutputs::TMidiOutputs(TMidiApi api, TEmbeddedSynth* synth) : synth_(synth) {
  names_.push_back(kEmbeddedSynthName);
  // Fills slot 0 so that one id indexes all four vectors: the first system port has id 1 in each.
  // OpenPort tests for id 0 before it reads this table.
  apis_.push_back(api);
  for (TPortRef& port : ListPorts<RtMidiOut>(api)) {
    names_.push_back(std::move(port.Name));
    apis_.push_back(port.Api);
  }
  open_.resize(names_.size());
  ports_.resize(names_.size());
}

// Expects an id that MidiOut has already checked, since the tables are indexed here without a
// test.
std::shared_ptr<TDevicePort> TMidiOutputs::OpenPort(int deviceId) {
  if (deviceId == 0) return std::make_shared<TSynthPort>(synth_ ? *synth_ : EmbeddedSynth());
  if (apis_[deviceId] == TMidiApi::Jack) return std::make_shared<TJackOutPort>(names_[deviceId]);
  return std::make_shared<TRtMidiPort>(names_[deviceId]);
}

TMidiOutStatus TMidiOutputs::Status(int deviceId) {
  if (deviceId < 0 || deviceId >= Count()) return {};
  std::lock_guard lock(mutex_);
  // The reference has expired once the device is released, and the default status is then
  // returned, as for a device never opened.
  const auto port = ports_[deviceId].lock();
  return port ? port->Status() : TMidiOutStatus();
}

std::shared_ptr<IMWMIDIOut> TMidiOutputs::MidiOut(int deviceId) {
  if (deviceId < 0 || deviceId >= Count())
    throw EMWMIDIError({EMidiError::OutIndex, deviceId});
  // Held across the lookup and the opening, so two threads asking for the same id get one device
  // instead of opening it twice.
  std::lock_guard lock(mutex_);
  if (auto out = open_[deviceId].lock()) return out;
  std::shared_ptr<TDevicePort> port = OpenPort(deviceId);
  // Must come before the move below, which empties port. If OpenPort throws, neither table has
  // changed and the next call tries again.
  ports_[deviceId] = port;
  auto out = std::make_shared<TMWMIDIOut>(std::move(port));
  open_[deviceId] = out;
  return out;
}

TMidiOutputs& MidiOutputs() {
  static TMidiOutputs outputs(TMidiApi::System);
  return outputs;
}

std::shared_ptr<IMWMIDIOut> MidiOut(int deviceId) { return MidiOutputs().MidiOut(deviceId); }

}  // namespace qv
