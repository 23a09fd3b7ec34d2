#pragma once
// The system's MIDI ports through RtMidi: the ALSA sequencer's, and JACK's while a JACK server
// runs. Each port keeps the API it was found on, so that it is opened there again.
#include <rtmidi/RtMidi.h>

#include <string>
#include <vector>

#include "midi/io/midi_devices.h"

namespace qv {

struct TPortRef {
  TMidiApi Api = TMidiApi::Alsa;
  std::string Name;
};

inline RtMidi::Api RtApiOf(TMidiApi api) {
  return api == TMidiApi::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

// The APIs a list over `api` asks, in list order; an API whose server is not there is left out
// (asking it would only print the library's complaints).
std::vector<TMidiApi> UsableApis(TMidiApi api);

// RtMidiIn or RtMidiOut: the ports of every usable API, in order.
template <class TRt>
std::vector<TPortRef> ListPorts(TMidiApi api) {
  std::vector<TPortRef> ports;
  for (const TMidiApi one : UsableApis(api)) {
    try {
      TRt rt(RtApiOf(one), "Quintavel");
      const unsigned count = rt.getPortCount();
      for (unsigned i = 0; i < count; ++i) ports.push_back(TPortRef{one, rt.getPortName(i)});
    } catch (const std::exception&) {
      // This API lists nothing; the others still count.
    }
  }
  return ports;
}

}  // namespace qv
