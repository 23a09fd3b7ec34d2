// MIDI clock in end to end: a JACK MIDI sender of the test's own (libjack) plays a leader's clock
// at 90, 120 and 137.5 BPM into the program's MIDI input, and the song, on the step timer, follows
// it: its steps are due at every sixth clock (each within 2 ms of the frame the sender placed it
// at), a note is sent on each, and Start, Stop, a Song Position Pointer and Continue move it.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "../sequencer/seq_fakes.h"
#include "sync_fakes.h"
#include "jack_clock_dump.h"
#include "jack_server.h"
#include "missing_resource.h"
#include "platform/steady_clock_ns.h"
#include "sequencer/io/sequencer_clock.h"
#include "sync/io/midi_clock_in.h"
#include "sync/midi_clock.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

// The leader: sends what it is given, each clock at its frame, and keeps the steady time of each.
class Sender {
 public:
  Sender() {
    client_ = jack_client_open("QvClockSender", JackNoStartServer, nullptr);
    if (!client_) return;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &Sender::Process, this);
    rate_ = jack_get_sample_rate(client_);
    if (jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~Sender() {
    if (client_) jack_client_close(client_);
  }
  bool Ready() const { return client_ && port_; }

  // From the next cycle: `status` bytes first (Start, or a position and Continue), then `clocks`
  // clocks at that tempo, then Stop.
  void Play(std::vector<std::uint8_t> first, int clocks, double bpm) {
    std::lock_guard l(m_);
    first_ = std::move(first);
    clocks_ = clocks;
    spacing_ = rate_ * 60.0 / (bpm * kClocksPerBeat);
    sent_ = 0;
    start_ = -1;
    times_.clear();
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
    auto* s = static_cast<Sender*>(self);
    void* buffer = jack_port_get_buffer(s->port_, frames);
    jack_midi_clear_buffer(buffer);
    std::unique_lock l(s->m_, std::try_to_lock);
    if (!l.owns_lock() || !s->playing_) return 0;
    const jack_nframes_t cycle = jack_last_frame_time(s->client_);
    const std::int64_t steadyMinusJack = SteadyNowNs() - static_cast<std::int64_t>(jack_get_time()) * 1000;
    if (s->start_ < 0) {
      s->start_ = cycle + 16;  // a little into this cycle
      // Each message an event of its own: a position's three bytes, else one.
      for (std::size_t i = 0; i < s->first_.size();) {
        const std::size_t n = s->first_[i] == kMidiSongPosition ? 3 : 1;
        if (auto* at = jack_midi_event_reserve(buffer, 8, n)) std::copy_n(s->first_.begin() + static_cast<long>(i), n, at);
        i += n;
      }
    }
    for (;;) {
      const bool stop = s->sent_ == s->clocks_;
      const auto frame = static_cast<jack_nframes_t>(s->start_ + std::llround(s->sent_ * s->spacing_));
      const auto offset = static_cast<std::int32_t>(frame - cycle);
      if (offset >= static_cast<std::int32_t>(frames)) break;
      const std::uint8_t status = stop ? kMidiStop : kMidiClock;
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

// The wishes, done at once as the window would: the transport's part of them on the clock.
struct Follower : ISongFollower {
  TSequencerClock& clock;
  std::mutex m;
  std::vector<std::string> log;
  explicit Follower(TSequencerClock& c) : clock(c) {}
  void Add(const std::string& s) {
    std::lock_guard l(m);
    log.push_back(s);
  }
  void LeaderStart(std::int64_t step, std::int64_t at) override {
    Add("start " + std::to_string(step));
    clock.Sequencer().Locate(step);
    clock.Start();
    if (at > 0) clock.LeaderStep(at);
  }
  void LeaderStop(bool keep) override {
    Add(keep ? "hold" : "stop");
    clock.Pause();
  }
  void LeaderLocate(std::int64_t step) override { Add("locate " + std::to_string(step)); }
  void LeaderTempo(double) override {}
  void LeaderStep(std::int64_t at) override { clock.LeaderStep(at); }
  void LeaderNews(const std::string& text) override { Add(text); }
};


template <class F>
bool WaitUntil(F&& f) {
  for (int i = 0; i < 3000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(ClockInJack, TheSongFollowsALeadersClock) {
  if (std::system("command -v jackd >/dev/null 2>&1") != 0) QV_SKIP_MISSING("jackd is not installed");
  qvtest::JackServer server;
  if (!server.Ready()) QV_SKIP_MISSING("jackd with the dummy driver did not start on this machine");
  Sender sender;
  ASSERT_TRUE(sender.Ready());

  TProject song = qvtest::QuietSong();
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) qvtest::SetNote(song, b, 1, s, 60);
  qvtest::TRecorder out;
  TSeqOutputs outputs;
  outputs.Midi = &out;
  TSequencerClock clock(song, outputs);
  qvtest::Steps steps;
  clock.SetSongListener(&steps);
  clock.SetLeaderSteps(true);
  Follower follower(clock);
  // The window's thread stands in: the wishes are done as they come.
  TMidiClockIn in("QvClockSender:out", follower, [](std::function<void()> job) { job(); },
                  [&](std::int64_t at) { clock.LeaderStep(at); });
  // The program's input connected to the sender (its port's name counts the ports it made).
  ASSERT_TRUE(WaitUntil([] { return std::system("jack_lsp -c QvClockSender:out | grep -q '^ *Quintavel:'") == 0; }));

  const struct {
    double bpm;
    std::vector<std::uint8_t> first;
    std::int64_t fromStep;
  } plays[] = {
      {90.0, {kMidiStart}, 0},
      {120.0, {kMidiStart}, 0},
      {137.5, {kMidiSongPosition, 0x35, 0x00, kMidiContinue}, 53},  // box 3, step 5
  };
  for (const auto& p : plays) {
    SCOPED_TRACE(p.bpm);
    constexpr int kClocks = 48;  // eight steps
    sender.Play(p.first, kClocks, p.bpm);
    ASSERT_TRUE(WaitUntil([&] { return sender.Done(); }));
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard l(follower.m);
      return !follower.log.empty() && follower.log.back() == "stop";
    }));
    const auto clocks = sender.Times();
    ASSERT_EQ(clocks.size(), static_cast<std::size_t>(kClocks));
    ASSERT_TRUE(WaitUntil([&] {
      std::lock_guard l(steps.m);
      return steps.heard.size() >= kClocks / kClocksPerStep;
    })) << [&] {
      std::lock_guard l(follower.m), k(steps.m);
      std::string t = std::to_string(steps.heard.size()) + " steps;";
      for (auto& x : follower.log) t += " " + x;
      return t;
    }();
    const auto heard = steps.Take();
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(kClocks / kClocksPerStep));
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_EQ(heard[i].first, p.fromStep + static_cast<std::int64_t>(i));
      EXPECT_LE(std::llabs(heard[i].second - clocks[i * kClocksPerStep]), 2'000'000) << "step " << i;
    }
    std::lock_guard l(follower.m);
    const std::vector<std::string> expected =
        p.fromStep ? std::vector<std::string>{"locate 53", "start 53", "stop"} : std::vector<std::string>{"start 0", "stop"};
    ASSERT_GE(follower.log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(follower.log.end() - static_cast<long>(expected.size()), follower.log.end()), expected);
    follower.log.clear();
  }
  clock.SetLeaderSteps(false);
  int noteOns = 0;
  for (const auto& line : out.Take()) noteOns += line.rfind("on ", 0) == 0;
  EXPECT_EQ(noteOns, 3 * 8) << "a note on each step";
}

}  // namespace
