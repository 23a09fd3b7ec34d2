#pragma once
// The system's MIDI ports: the ALSA sequencer's through RtMidi, then JACK's from the JACK thread's
// listing (jack_midi.h). Each port keeps the API it was found on, so that it is opened there again.
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <string>
#include <type_traits>
#include <vector>

#include "midi/io/jack_midi.h"
#include "midi/io/midi_devices.h"

namespace qv {

// Threads: GUI
struct TPortRef {
  TMidiApi Api = TMidiApi::Alsa;
  std::string Name;
};

// How long a list of the system's ports waits for JACK's: the window is made meanwhile, so a
// server that does not answer costs it no more; its ports are then those of the listing before.
// A list of JACK's ports alone (asked for by name) waits as long as a server may take on a
// loaded machine.
inline constexpr std::chrono::milliseconds kSystemJackListing{400};
inline constexpr std::chrono::milliseconds kJackListing{10000};

// RtMidiIn or RtMidiOut: the ports of every API the list is over, in order. An API whose server
// is not there lists nothing (asking ALSA's would only print the library's complaints).
template <class TRt>
std::vector<TPortRef> ListPorts(TMidiApi api) {
  std::vector<TPortRef> ports;
  if ((api == TMidiApi::Alsa || api == TMidiApi::System) && AlsaSequencerAvailable()) {
    try {
      TRt rt(RtMidi::LINUX_ALSA, "Quintavel");
      const unsigned count = rt.getPortCount();
      for (unsigned i = 0; i < count; ++i) ports.push_back(TPortRef{TMidiApi::Alsa, rt.getPortName(i)});
    } catch (const std::exception&) {
      // ALSA lists nothing; JACK still counts.
    }
  }
  if (api == TMidiApi::Jack || api == TMidiApi::System) {
    const TJackMidiListing jack = JackMidiPorts(api == TMidiApi::Jack ? kJackListing : kSystemJackListing);
    // An input of the program hears another client's output, and the other way round.
    for (const std::string& name : std::is_same_v<TRt, RtMidiIn> ? jack.Inputs : jack.Outputs)
      ports.push_back(TPortRef{TMidiApi::Jack, name});
  }
  return ports;
}

}  // namespace qv
