#pragma once
// A JACK MIDI input port of the test's own that keeps every message it receives, in order.
#include <RtMidi.h>

#include <mutex>
#include <vector>

namespace qvtest {

// Received is any struct with a `mutex` and a `messages` vector of byte vectors.
template <class Received>
void OpenRecordingSink(RtMidiIn& sink, Received& received) {
  sink.ignoreTypes(false, false, false);
  sink.setCallback(
      [](double, std::vector<unsigned char>* msg, void* user) {
        auto* r = static_cast<Received*>(user);
        std::lock_guard lock(r->mutex);
        r->messages.push_back(*msg);
      },
      &received);
  sink.openVirtualPort("in");
}

}  // namespace qvtest
