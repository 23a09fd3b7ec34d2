#pragma once
// The current MIDI output (FMidiOut), swapped by the GUI while the sequencer and MIDI input
// threads send: a sender takes its own reference for the call, so the device it sends to stays
// open until it returns, and the replaced device closes when its last sender is done.
#include <atomic>
#include <memory>

#include "midi/midi_out.h"

namespace qv {

class TMidiOutSlot {
 public:
  std::shared_ptr<IMWMIDIOut> Get() const { return out_.load(std::memory_order_acquire); }
  void Set(std::shared_ptr<IMWMIDIOut> out) { out_.store(std::move(out), std::memory_order_release); }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  std::atomic<std::shared_ptr<IMWMIDIOut>> out_;
};

}  // namespace qv
