#pragma once
// A JACK MIDI input port of the test's own that keeps every message it receives, in order.
#include <RtMidi.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace qvtest {

// Received is any struct with a `mutex` and a `messages` vector of byte vectors (and, if it
// has one, a `times` vector of arrival times).
template <class Received>
void OpenRecordingSink(RtMidiIn& sink, Received& received) {
  sink.ignoreTypes(false, false, false);
  sink.setCallback(
      [](double, std::vector<unsigned char>* msg, void* user) {
        auto* r = static_cast<Received*>(user);
        std::lock_guard lock(r->mutex);
        r->messages.push_back(*msg);
        // A sink that keeps the arrival times too: when each came, in its cycle.
        if constexpr (requires { r->times; }) r->times.push_back(std::chrono::steady_clock::now());
      },
      &received);
  sink.openVirtualPort("in");
}

}  // namespace qvtest
