#pragma once
// A JACK client of the test's own that notes the time of every xrun the server reports. JACK
// drops the MIDI of a cycle it missed, so a test over JACK may lose messages only in such a
// cycle; everything else must arrive.
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace qvtest {

class JackXrunWatch {
 public:
  using Clock = std::chrono::steady_clock;

  JackXrunWatch() {
    client_ = jack_client_open("QvXrunWatch", JackNoStartServer, nullptr);
    if (!client_) return;
    period_ = std::chrono::microseconds(
        static_cast<long long>(1e6 * jack_get_buffer_size(client_) / jack_get_sample_rate(client_)));
    jack_set_xrun_callback(client_, &JackXrunWatch::OnXrun, this);
    realtime_ = jack_is_realtime(client_) != 0;
    if (jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~JackXrunWatch() {
    if (client_) jack_client_close(client_);
  }
  JackXrunWatch(const JackXrunWatch&) = delete;
  JackXrunWatch& operator=(const JackXrunWatch&) = delete;

  bool Ok() const { return client_ != nullptr; }
  bool Realtime() const { return realtime_; }
  Clock::duration Period() const { return period_; }

  std::vector<Clock::time_point> Xruns() const {
    std::lock_guard lock(mutex_);
    return xruns_;
  }

  // Whether an xrun was reported for a cycle that may have carried a message sent at `sent` and
  // gone out before `before` (from the send's own cycle to the one that carried a later message),
  // allowing the report itself, which comes from a notification thread, to be late by
  // `reportSlack`.
  bool XrunBetween(Clock::time_point sent, Clock::time_point before, Clock::duration reportSlack) const {
    std::lock_guard lock(mutex_);
    return std::any_of(xruns_.begin(), xruns_.end(), [&](Clock::time_point x) {
      return x >= sent - period_ && x <= std::max(before, sent + 3 * period_) + reportSlack;
    });
  }

 private:
  static int OnXrun(void* self) {
    auto* w = static_cast<JackXrunWatch*>(self);
    std::lock_guard lock(w->mutex_);
    w->xruns_.push_back(Clock::now());
    return 0;
  }

  jack_client_t* client_ = nullptr;
  Clock::duration period_{};
  bool realtime_ = false;
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> xruns_;
};

}  // namespace qvtest
