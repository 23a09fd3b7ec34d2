// A song a MIDI clock leads: every stop, whoever makes it, reaches every follower (the JACK
// transport's among them, which would otherwise keep the transport and its timebase going).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "../sequencer/seq_fakes.h"
#include "clock_follower.h"
#include "platform/steady_clock_ns.h"
#include "sequencer/io/sequencer_clock.h"
#include "sync/io/midi_clock_in.h"
#include "sync/io/sync_hub.h"
#include "sync/midi_clock.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

// What a follower heard: 's' a step, 'S' a start, 'P' a pause, 'X' a stop ('T', the tempo, left out).
class Kinds : public ISongListener {
 public:
  void SongStarted(std::int64_t, std::int64_t, bool) override { Add('S'); }
  void SongStep(std::int64_t, std::int64_t) override { Add('s'); }
  void SongStopped(bool paused) override { Add(paused ? 'P' : 'X'); }
  void SongTempo(double) override {}
  bool WaitFor(const std::function<bool(const std::string&)>& f) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, 30s, [&] { return f(heard_); });
  }
  std::string Take() {
    std::lock_guard l(m_);
    return std::exchange(heard_, {});
  }

 private:
  void Add(char c) {
    {
      std::lock_guard l(m_);
      heard_ += c;
    }
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::string heard_;
};

TEST(LeaderStop, EveryStopUnderAMidiClockReachesEveryFollower) {
  TProject song = qvtest::QuietSong();
  TSequencerClock clock(song, TSeqOutputs{});
  qvtest::ClockTransport transport(clock);
  TSyncHub hub(transport);
  hub.Apply({ESyncLeader::MidiClock, "", false, false}, TSyncDevices{});
  auto a = std::make_shared<Kinds>(), b = std::make_shared<Kinds>();
  hub.AddFollower(a);
  hub.AddFollower(b);
  clock.SetSongListener(&hub);
  // The hub is the clock's song, as in the window; the window's thread is the clock in's own here.
  TMidiClockIn in("", hub, [](std::function<void()> job) { job(); }, [&](std::int64_t at) { clock.LeaderStep(at); });

  const struct {
    const char* what;
    std::function<void()> stop;
    char told;
  } roads[] = {
      {"the leader's Stop", [&] { in.Heard(kMidiStop, 0, 0, SteadyNowNs()); }, 'X'},
      {"the user's Stop", [&] { transport.Stop(); }, 'X'},
      {"the user's Pause", [&] { transport.Pause(); }, 'P'},
      {"a clock gone silent, the song held", [] {}, 'P'},  // more than a second: the clock in holds it
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    a->Take(), b->Take();
    qvtest::PlayClocks(in, 3, 120);
    ASSERT_TRUE(a->WaitFor([](const std::string& h) { return h.find('s') != std::string::npos; }));
    road.stop();
    for (Kinds* f : {a.get(), b.get()}) {
      ASSERT_TRUE(f->WaitFor([&](const std::string& h) { return !h.empty() && h.back() == road.told; })) << f->Take();
      const std::string h = f->Take();
      EXPECT_EQ(h.find_first_not_of('s'), h.size() - 1) << "steps, then the stop alone: " << h;
    }
    transport.Stop();  // each road from rest after a Stop
    a->Take(), b->Take();
  }
  clock.SetSongListener(nullptr);
}

}  // namespace
