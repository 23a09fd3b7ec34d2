#pragma once
// A MIDI clock leader of the tests' own (libjack): sends what it is given, each clock at its
// exact frame, and keeps the steady time of each.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/steady_clock_ns.h"
#include "sync/midi_clock.h"

namespace qvtest {

class ClockSender {
 public:
  explicit ClockSender(const char* name) {
    client_ = jack_client_open(name, JackNoStartServer, nullptr);
    if (!client_) return;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &ClockSender::Process, this);
    rate_ = jack_get_sample_rate(client_);
    if (jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~ClockSender() {
    if (client_) jack_client_close(client_);
  }
  bool Ready() const { return client_ && port_; }

  // From the next cycle: `status` bytes first (Start, or a position and Continue), then `clocks`
  // clocks at that tempo, then Stop.
  void Play(std::vector<std::uint8_t> first, int clocks, double bpm) {
    std::lock_guard l(m_);
    first_ = std::move(first);
    clocks_ = clocks;
    spacing_ = rate_ * 60.0 / (bpm * qv::kClocksPerBeat);
    sent_ = 0;
    start_ = -1;
    times_.clear();
    times_.reserve(static_cast<std::size_t>(clocks));  // nothing allocated on the process thread
    playing_ = true;
  }
  bool Done() {
    std::lock_guard l(m_);
    return !playing_;
  }
  std::vector<std::int64_t> Times() {
    std::lock_guard l(m_);
    return times_;
  }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto* s = static_cast<ClockSender*>(self);
    void* buffer = jack_port_get_buffer(s->port_, frames);
    jack_midi_clear_buffer(buffer);
    std::unique_lock l(s->m_, std::try_to_lock);
    if (!l.owns_lock() || !s->playing_) return 0;
    const jack_nframes_t cycle = jack_last_frame_time(s->client_);
    const std::int64_t steadyMinusJack = qv::SteadyNowNs() - static_cast<std::int64_t>(jack_get_time()) * 1000;
    if (s->start_ < 0) {
      s->start_ = cycle + 16;  // a little into this cycle
      // Each message an event of its own: a position's three bytes, else one.
      for (std::size_t i = 0; i < s->first_.size();) {
        const std::size_t n = s->first_[i] == qv::kMidiSongPosition ? 3 : 1;
        if (auto* at = jack_midi_event_reserve(buffer, 8, n)) std::copy_n(s->first_.begin() + static_cast<long>(i), n, at);
        i += n;
      }
    }
    for (;;) {
      const bool stop = s->sent_ == s->clocks_;
      const auto frame = static_cast<jack_nframes_t>(s->start_ + std::llround(s->sent_ * s->spacing_));
      const auto offset = static_cast<std::int32_t>(frame - cycle);
      if (offset >= static_cast<std::int32_t>(frames)) break;
      const std::uint8_t status = stop ? qv::kMidiStop : qv::kMidiClock;
      if (auto* at = jack_midi_event_reserve(buffer, static_cast<jack_nframes_t>(std::max(offset, 0)), 1)) *at = status;
      if (stop) {
        s->playing_ = false;
        break;
      }
      s->times_.push_back(static_cast<std::int64_t>(jack_frames_to_time(s->client_, frame)) * 1000 + steadyMinusJack);
      ++s->sent_;
    }
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  double rate_ = 48000;
  std::mutex m_;
  std::vector<std::uint8_t> first_;
  int clocks_ = 0, sent_ = 0;
  double spacing_ = 0;
  long long start_ = -1;
  bool playing_ = false;
  std::vector<std::int64_t> times_;
};

}  // namespace qvtest
