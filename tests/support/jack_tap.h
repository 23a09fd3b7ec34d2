#pragma once
// A JACK client of the test's own with two audio inputs, which keep what reaches them, and two
// outputs, which play a pattern whose every frame tells its own place in it. JACK calls it in its
// process thread, so it takes no lock and allocates nothing there.
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace qvtest {

class JackTap {
 public:
  static constexpr unsigned kPatternLength = 1000;

  // seconds: how much of its inputs the tap can keep.
  explicit JackTap(double seconds = 10) {
    client_ = jack_client_open("QvJackTap", JackNoStartServer, nullptr);
    if (!client_) return;
    rate_ = jack_get_sample_rate(client_);
    kept_.assign(2 * static_cast<std::size_t>(seconds * rate_), 0.0f);
    for (int c = 0; c < 2; ++c) {
      in_[c] = jack_port_register(client_, ("in_" + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                  JackPortIsInput, 0);
      out_[c] = jack_port_register(client_, ("out_" + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                   JackPortIsOutput, 0);
    }
    jack_set_process_callback(client_, &JackTap::Process, this);
    if (!in_[0] || !in_[1] || !out_[0] || !out_[1] || jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~JackTap() {
    if (client_) jack_client_close(client_);
  }
  JackTap(const JackTap&) = delete;
  JackTap& operator=(const JackTap&) = delete;

  bool Ok() const { return client_ != nullptr; }
  unsigned Rate() const { return rate_; }

  // The ports connected to a port of that full name ("system:playback_1").
  std::vector<std::string> ConnectionsOf(const std::string& port) const {
    std::vector<std::string> names;
    jack_port_t* p = jack_port_by_name(client_, port.c_str());
    if (!p) return names;
    if (const char** all = jack_port_get_all_connections(client_, p)) {
      for (const char** n = all; *n; ++n) names.emplace_back(*n);
      jack_free(all);
    }
    return names;
  }
  // The tap's input channel (0, 1) hears the port of that name.
  bool Hear(const std::string& port, int channel) {
    return jack_connect(client_, port.c_str(), jack_port_name(in_[channel])) == 0;
  }
  // The tap's output channel (0, 1) feeds the port of that name.
  bool Feed(const std::string& port, int channel) {
    return jack_connect(client_, jack_port_name(out_[channel]), port.c_str()) == 0;
  }

  // Keeps what the inputs hear from now on, from the start of the room it has.
  void StartKeeping() {
    keptFrames_.store(0, std::memory_order_relaxed);
    keeping_.store(true, std::memory_order_release);
  }
  std::size_t KeptFrames() const { return keptFrames_.load(std::memory_order_acquire); }
  // Interleaved stereo; once keeping stopped.
  std::vector<float> StopKeeping() {
    keeping_.store(false, std::memory_order_release);
    const std::size_t n = KeptFrames();  // what a cycle still running adds is not read
    return std::vector<float>(kept_.begin(), kept_.begin() + 2 * static_cast<std::ptrdiff_t>(n));
  }

  // The outputs play the pattern while playing is set, silence otherwise; Played counts its frames.
  void SetPlaying(bool on) { playing_.store(on, std::memory_order_release); }
  std::size_t Played() const { return played_.load(std::memory_order_acquire); }
  // The pattern's frame n: left in (0, 1), on a grid of 1/1024, right its negative.
  static float PatternAt(std::size_t n) { return static_cast<float>(n % kPatternLength + 1) / 1024.0f; }
  // The place in the pattern of a frame, -1 when the frame is none of the pattern's (tolerance:
  // a 16-bit file's rounding).
  static int PlaceOf(float left, float right) {
    const float k = std::round(left * 1024.0f);
    if (k < 1 || k > kPatternLength) return -1;
    if (std::fabs(left - k / 1024.0f) > 1e-4f || std::fabs(right + k / 1024.0f) > 1e-4f) return -1;
    return static_cast<int>(k) - 1;
  }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto* t = static_cast<JackTap*>(self);
    const auto* l = static_cast<const float*>(jack_port_get_buffer(t->in_[0], frames));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(t->in_[1], frames));
    if (t->keeping_.load(std::memory_order_acquire)) {
      std::size_t n = t->keptFrames_.load(std::memory_order_relaxed);
      for (jack_nframes_t i = 0; i < frames && 2 * n < t->kept_.size(); ++i, ++n) {
        t->kept_[2 * n] = l[i];
        t->kept_[2 * n + 1] = r[i];
      }
      t->keptFrames_.store(n, std::memory_order_release);
    }
    auto* ol = static_cast<float*>(jack_port_get_buffer(t->out_[0], frames));
    auto* orr = static_cast<float*>(jack_port_get_buffer(t->out_[1], frames));
    const bool play = t->playing_.load(std::memory_order_acquire);
    std::size_t p = t->played_.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < frames; ++i) {
      const float v = play ? PatternAt(p++) : 0.0f;
      ol[i] = v;
      orr[i] = -v;
    }
    t->played_.store(p, std::memory_order_release);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  unsigned rate_ = 0;
  jack_port_t* in_[2] = {};
  jack_port_t* out_[2] = {};
  std::vector<float> kept_;
  std::atomic<std::size_t> keptFrames_{0};
  std::atomic<bool> keeping_{false};
  std::atomic<bool> playing_{false};
  std::atomic<std::size_t> played_{0};
};

}  // namespace qvtest
