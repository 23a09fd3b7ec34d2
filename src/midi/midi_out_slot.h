#pragma once
// The current MIDI output (FMidiOut), swapped by the GUI while the sequencer and MIDI input
// threads send: a sender takes its own reference for the call, so the device it sends to stays
// open until it returns, and the replaced device closes when its last sender is done.
#include <memory>
#include <mutex>

#include "midi/midi_out.h"

namespace qv {

// Threads: GUI (Set), any (Get: every sender)
class TMidiOutSlot {
 public:
  // The pointer is copied under a lock held for a few instructions (no sender is the audio
  // thread). GCC 12's std::atomic<std::shared_ptr> unlocks its loads with relaxed order, which is
  // a data race, so it is not used here.
  std::shared_ptr<IMWMIDIOut> Get() const {
    std::lock_guard lock(mutex_);
    return out_;
  }
  void Set(std::shared_ptr<IMWMIDIOut> out) {
    std::shared_ptr<IMWMIDIOut> old;
    {
      std::lock_guard lock(mutex_);
      old = std::exchange(out_, std::move(out));
    }
    // The replaced device may close here (its notes switched off), outside the lock.
  }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<IMWMIDIOut> out_;
};

}  // namespace qv
