#pragma once
// MIDI output devices: device 0 is the embedded General MIDI synthesiser, the ALSA sequencer's
// output ports and, while a JACK server runs, JACK's MIDI input ports follow by name. MidiOut hands out one
// shared device object per device id while anyone holds it; the last reference switches its notes off and
// closes the device.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "midi/midi_messages.h"
#include "midi/midi_out.h"

namespace qv {

// Threads: GUI (the lists, the choice of a device), any (sends through a device: step timer,
// MIDI input, GUI)
class TEmbeddedSynth;

// System: the ALSA sequencer's ports, then JACK's.
enum class TMidiApi { Alsa, Jack, System };

// Whether the ALSA sequencer exists here (/dev/snd/seq); without it RtMidi's ALSA backend fails.
bool AlsaSequencerAvailable();

inline constexpr const char* kEmbeddedSynthName = "Quintavel GM Synthesiser (FluidSynth)";

// A port that logs every message (QUINTAVEL_MIDI_LOG); each device serialises its own sends.
class TDevicePort : public IMidiPort {
 public:
  void Send(const std::uint8_t* bytes, std::size_t length) final;
  // Why the device does not play now (it is opening, its server or port is away, its open
  // failed); Plays while it plays.
  virtual TMidiOutStatus Status() const { return {}; }

 protected:
  // Serialises its own sends where the device needs it: the synthesiser's queue takes any thread.
  virtual void DoSend(const std::uint8_t* bytes, std::size_t length) = 0;
};

class TMidiOutputs {
 public:
  // synth: the synthesiser of device 0 (null: the process-wide one, created when first opened).
  explicit TMidiOutputs(TMidiApi api = TMidiApi::Alsa, TEmbeddedSynth* synth = nullptr);
  TMidiOutputs(const TMidiOutputs&) = delete;
  TMidiOutputs& operator=(const TMidiOutputs&) = delete;

  // The names, built once: the synthesiser first, then the system's output ports.
  const std::vector<std::string>& Names() const { return names_; }
  int Count() const { return static_cast<int>(names_.size()); }

  // The device of that id, opened at first use and shared while referenced. Raises
  // EMWMIDIError "List index out of bounds (%d)" for an id outside the list, or with the
  // system's text when the device cannot be opened.
  // Never waits on a server: a JACK port opens on the JACK thread (jack_midi.h) and its messages
  // wait for it meanwhile.
  std::shared_ptr<IMWMIDIOut> MidiOut(int deviceId);
  // Why the device of that id, while it is open, does not play now: Plays when it plays, when
  // it is not open, or for an id outside the list. The words are MidiOutStatusMessage's.
  TMidiOutStatus Status(int deviceId);

 private:
  std::shared_ptr<TDevicePort> OpenPort(int deviceId);

  TEmbeddedSynth* synth_;
  std::vector<std::string> names_;
  std::vector<TMidiApi> apis_;  // the API of each name (device 0's is not used)
  std::mutex mutex_;
  std::vector<std::weak_ptr<IMWMIDIOut>> open_;
  std::vector<std::weak_ptr<TDevicePort>> ports_;  // the port of each open device
};

// The process-wide list over the system's ports, and its MidiOut.
TMidiOutputs& MidiOutputs();
std::shared_ptr<IMWMIDIOut> MidiOut(int deviceId);

}  // namespace qv
