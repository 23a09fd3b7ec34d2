#pragma once
// The received MIDI's own road to the output: a note from a MIDI input is sent on the input's
// thread, before the window hears of it, so a busy window thread never holds it. What the
// window's controls decide for it (the output, the channel, the modes) is published here by the
// window's thread each time it has done its work and is about to wait.
#include <array>
#include <atomic>
#include <cstdint>

#include "midi/midi_in_rules.h"

namespace qv {

class IMWMIDIOut;

// Threads: the window's (Publish), any MIDI input's (the rest)
class TMidiInRoute {
 public:
  struct TState {
    IMWMIDIOut* Out = nullptr;
    int Channel = 1;  // FChannel
    int Program = 0;  // iChInstr, sent before a note with the key velocity
    TMidiInModes Modes;
  };
  void Publish(const TState& state);
  // Sends a note-on or note-off that needs nothing of the window first (no channel to select);
  // true when it was sent, and the window only shows it.
  bool SendNow(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

 private:
  std::atomic<IMWMIDIOut*> out_{nullptr};
  std::atomic<int> channel_{1}, program_{0}, panelChannel_{1}, volumePos_{-126};
  std::atomic<bool> chSelect_{false}, keyVelocity_{false}, closing_{false};
  // The channel each note sent here went to (0: none), for its note-off.
  std::array<std::atomic<std::int8_t>, 128> sounding_{};
};

}  // namespace qv
