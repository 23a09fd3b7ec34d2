// The JACK transport beside the song, on a private jackd with its dummy driver: jackd2's own
// jack_transport moves the transport, jack_showtime reads it, and a fake song records what it
// is told. Skipped, with the reason, where jackd cannot start.
#include "sync/io/jack_transport.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/transport.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jack_server.h"
#include "missing_resource.h"
#include "platform/steady_clock_ns.h"
#include "sync/transport_place.h"

namespace {

using namespace std::chrono_literals;
using qvtest::JackServer;

// Waits with a deadline generous enough for a loaded machine.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::seconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return pred();
}

struct Told {
  enum Kind { Start, Stop, Locate, Tempo } kind;
  std::int64_t step = 0;
  std::int64_t atNs = 0;
  double bpm = 0;
  bool keepPlace = false;
  std::int64_t toldNs = 0;  // when the song was told, on the steady clock
};

// Records what the song is told, in order; the posting function runs each task at once.
class FakeSong : public qv::ISongFollower {
 public:
  void LeaderStart(std::int64_t songStep, std::int64_t atNs) override { Add({Told::Start, songStep, atNs}); }
  void LeaderStop(bool keepPlace) override { Add({Told::Stop, 0, 0, 0, keepPlace}); }
  void LeaderLocate(std::int64_t songStep) override { Add({Told::Locate, songStep}); }
  void LeaderTempo(double bpm) override { Add({Told::Tempo, 0, 0, bpm}); }
  void LeaderStep(std::int64_t) override {}
  void LeaderNews(const std::string&) override {}

  qv::TPostToGui Post() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(runMutex_);
      task();
    };
  }
  // The next thing told of that kind (others before it are passed over and returned in skipped).
  std::optional<Told> Next(Told::Kind kind, std::vector<Told>* skipped = nullptr) {
    std::unique_lock lock(mutex_);
    const bool came = changed_.wait_for(lock, 30s, [&] {
      for (std::size_t i = read_; i < told_.size(); ++i)
        if (told_[i].kind == kind) return true;
      return false;
    });
    if (!came) return std::nullopt;
    while (told_[read_].kind != kind) {
      if (skipped) skipped->push_back(told_[read_]);
      ++read_;
    }
    return told_[read_++];
  }
  std::vector<Told> Unread() {
    std::lock_guard lock(mutex_);
    return {told_.begin() + static_cast<std::ptrdiff_t>(read_), told_.end()};
  }

 private:
  void Add(Told t) {
    t.toldNs = qv::SteadyNowNs();
    {
      std::lock_guard lock(mutex_);
      told_.push_back(t);
    }
    changed_.notify_all();
  }
  std::mutex runMutex_, mutex_;
  std::condition_variable changed_;
  std::vector<Told> told_;
  std::size_t read_ = 0;
};

// jackd2's jack_transport, one command a run.
void Transport(const std::string& command) {
  std::string said;
  FILE* out = ::popen(("echo '" + command + "' | timeout -k 5 30 jack_transport 2>&1").c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, out)) said += line;
  ASSERT_EQ(::pclose(out), 0) << command << ": " << said;
}

// jackd2's jack_showtime run for a moment: the lines it printed. Its SIGINT handler closes its
// client and prints, and now and then hangs there (a handler that interrupted its own printing):
// killed a second later, what it printed is kept.
struct Shown {
  unsigned long frame = 0;
  unsigned long long usecs = 0;
  std::string state;
  bool bbt = false;
  int bar = 0, beat = 0, tick = 0;
};
std::vector<Shown> ShowTime(double seconds) {
  std::vector<Shown> shown;
  const std::string command = "timeout -k 1 -s INT " + std::to_string(seconds) + " jack_showtime 2>/dev/null";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return shown;
  char line[512];
  while (std::fgets(line, sizeof line, out)) {
    if (!std::strchr(line, '\n')) continue;  // cut short by the end of the run
    Shown s;
    char state[32] = "";
    unsigned long frameTime = 0;
    if (std::sscanf(line, "frame = %lu frame_time = %lu usecs = %llu state: %31s", &s.frame, &frameTime,
                    &s.usecs, state) < 4)
      continue;
    s.state = state;
    if (const char* b = std::strstr(line, "BBT:"))
      s.bbt = std::sscanf(b, "BBT: %d|%d|%d", &s.bar, &s.beat, &s.tick) == 3;
    shown.push_back(s);
  }
  ::pclose(out);
  return shown;
}

// A client of the test's own that reads the transport.
// A client of the test's own that reads the transport; one whose server went is left open (its
// close would touch the server's memory).
class Probe {
 public:
  Probe() {
    client_ = jack_client_open("QvTransportProbe", JackNoStartServer, nullptr);
    if (client_)
      jack_on_info_shutdown(
          client_,
          [](jack_status_t, const char*, void* gone) { static_cast<std::atomic<bool>*>(gone)->store(true); },
          &gone_);
  }
  ~Probe() {
    if (client_ && !gone_.load()) jack_client_close(client_);
  }
  bool Ok() const { return client_ != nullptr; }
  jack_transport_state_t Query(jack_position_t* pos) const { return jack_transport_query(client_, pos); }
  // JACK's times are on the raw monotonic clock: this much before the steady clock's.
  static double SteadyLessJackUs() {
    return static_cast<double>(qv::SteadyNowNs()) / 1000.0 - static_cast<double>(jack_get_time());
  }
  double Rate() const { return jack_get_sample_rate(client_); }
  double Period() const { return jack_get_buffer_size(client_); }
  // Waits until the transport shows that state (and, when given, that frame).
  bool Shows(jack_transport_state_t state, std::optional<jack_nframes_t> frame = std::nullopt) const {
    return WaitFor([&] {
      jack_position_t pos;
      return Query(&pos) == state && (!frame || pos.frame == *frame);
    });
  }

 private:
  jack_client_t* client_ = nullptr;
  std::atomic<bool> gone_{false};
};

class JackTransport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new JackServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!probe_) probe_ = std::make_unique<Probe>();
    if (std::system("command -v jackd >/dev/null 2>&1") != 0 ||
        std::system("command -v jack_transport >/dev/null 2>&1") != 0)
      QV_SKIP_MISSING("jackd2 and its example clients are not installed");
    if (!server_->Ready()) QV_SKIP_MISSING("jackd with the dummy driver did not start on this machine");
    ASSERT_TRUE(probe_->Ok());
    // Each case starts from a resting transport at the top.
    Transport("stop");
    Transport("locate 0");
    ASSERT_TRUE(probe_->Shows(JackTransportStopped, 0));
  }
  // At rest the master's client leaves the cycle and holds no timebase: the transport stands
  // without a bar and beat, as jack_showtime sees it.
  static void ExpectRestsWithoutBbt(const qv::TJackTransportSync& sync, const Probe& probe) {
    ASSERT_TRUE(WaitFor([&] { return sync.Connected() && !sync.Activated(); }));
    jack_position_t pos;
    ASSERT_TRUE(
        WaitFor([&] { return probe.Query(&pos) == JackTransportStopped && !(pos.valid & JackPositionBBT); }));
    const std::vector<Shown> shown = ShowTime(0.3);
    ASSERT_FALSE(shown.empty());
    for (const Shown& x : shown) {
      EXPECT_EQ(x.state, "Stopped");
      EXPECT_FALSE(x.bbt) << "bar " << x.bar << " beat " << x.beat;
    }
  }
  // The first rolling place the probe sees after the song's start from rest: the transport rolls
  // with the song's bar and beat from its first cycles, as the client was in the cycle before it
  // asked the transport to start.
  static jack_position_t FirstRolling(const qv::TJackTransportSync& sync, const Probe& probe,
                                      const std::function<void()>& start) {
    start();
    jack_position_t pos{};
    EXPECT_TRUE(WaitFor([&] { return probe.Query(&pos) != JackTransportStopped; }));
    EXPECT_TRUE(sync.Activated()) << "in the cycle as the transport starts";
    EXPECT_TRUE(WaitFor([&] { return probe.Query(&pos) == JackTransportRolling; }));
    return pos;
  }
  // The frame where the song's step lies at 120 beats a minute.
  jack_nframes_t FrameOf(double steps) const {
    return static_cast<jack_nframes_t>(qv::FrameOfSteps(steps, 120, probe_->Rate()));
  }
  static JackServer* server_;
  std::unique_ptr<Probe> probe_ = std::make_unique<Probe>();
  FakeSong song_;
};
JackServer* JackTransport::server_ = nullptr;

TEST_F(JackTransport, SongFollowsAnotherClientsStartStopAndLocate) {
  qv::TJackTransportSync sync(song_, true, false, song_.Post());
  ASSERT_TRUE(WaitFor([&] { return sync.Connected(); }));
  EXPECT_FALSE(sync.Master());

  // Located while it rests: the song moves to the step of that frame.
  Transport("locate " + std::to_string(FrameOf(20)));
  auto told = song_.Next(Told::Locate);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->step, 20);

  // Started: the song plays from that step (or the next, seen late), at the time its frame passes.
  Transport("play");
  told = song_.Next(Told::Start);
  ASSERT_TRUE(told);
  EXPECT_GE(told->step, 20);
  EXPECT_LE(told->step, 21);
  jack_position_t pos;
  ASSERT_EQ(probe_->Query(&pos), JackTransportRolling);
  const double passesUs =
      static_cast<double>(pos.usecs) + Probe::SteadyLessJackUs() +
      (static_cast<double>(FrameOf(static_cast<double>(told->step))) - pos.frame) * 1e6 / probe_->Rate();
  EXPECT_NEAR(static_cast<double>(told->atNs) / 1000.0, passesUs, 2000) << "microseconds";

  // Located while it rolls: the song plays on from there.
  Transport("locate " + std::to_string(FrameOf(64)));
  told = song_.Next(Told::Locate);
  ASSERT_TRUE(told);
  EXPECT_GE(told->step, 64);
  EXPECT_LE(told->step, 65);

  // Stopped: the song stops and keeps its place, as the transport keeps its own.
  Transport("stop");
  told = song_.Next(Told::Stop);
  ASSERT_TRUE(told);
  EXPECT_TRUE(told->keepPlace);

  Transport("locate 0");
  told = song_.Next(Told::Locate);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->step, 0);
  EXPECT_TRUE(song_.Unread().empty());
}

// Another client's start from the top, seen by a look at rest whenever it comes: the song plays
// from its first step, at the time the transport left frame 0; only a start seen more than 150 ms
// after that (a machine that held the look back) goes on at the next step, at its frame's time.
// A fast tempo has the transport in its second step or further by the look.
TEST_F(JackTransport, AnotherClientsStartFromTheTopKeepsItsFirstStep) {
  qv::TJackTransportSync sync(song_, true, false, song_.Post());
  ASSERT_TRUE(WaitFor([&] { return sync.Connected(); }));
  for (const double bpm : {120.0, 240.0}) {
    sync.SongTempo(bpm);
    for (int start = 0; start < 3; ++start) {
      SCOPED_TRACE(std::to_string(bpm) + " beats a minute, start " + std::to_string(start));
      Transport("play");
      const auto told = song_.Next(Told::Start);
      ASSERT_TRUE(told);
      jack_position_t pos;
      ASSERT_EQ(probe_->Query(&pos), JackTransportRolling);
      const double leftTopUs =
          static_cast<double>(pos.usecs) + Probe::SteadyLessJackUs() - pos.frame * 1e6 / probe_->Rate();
      const double stepUs = 60e6 / (bpm * 4);
      if (told->step == 0) {
        EXPECT_NEAR(static_cast<double>(told->atNs) / 1000.0, leftTopUs, 2000) << "microseconds";
      } else {
        EXPECT_GT(static_cast<double>(told->toldNs) / 1000.0 - leftTopUs, 150000 - 2000)
            << "the first step was lost to a look seen in time";
        EXPECT_NEAR(static_cast<double>(told->atNs) / 1000.0, leftTopUs + static_cast<double>(told->step) * stepUs,
                    2000);
        EXPECT_GT(told->atNs, told->toldNs) << "the next step, when its frame comes";
      }
      // Far enough from the top that the locate back is a move the song is told of.
      ASSERT_TRUE(WaitFor([&] { return probe_->Query(&pos) == JackTransportRolling && pos.frame > probe_->Rate() / 2; }));
      Transport("stop");
      ASSERT_TRUE(song_.Next(Told::Stop));
      Transport("locate 0");
      ASSERT_TRUE(song_.Next(Told::Locate));
    }
  }
}

TEST_F(JackTransport, ProgramsOwnPlayPauseAndStopMoveTheTransportAndComeNotBack) {
  qv::TJackTransportSync sync(song_, true, false, song_.Post());
  ASSERT_TRUE(WaitFor([&] { return sync.Connected(); }));
  sync.SongTempo(120);

  // Play from box 2 step 3, its first step due in 50 ms: the transport rolls from its frame.
  const std::int64_t at = qv::SteadyNowNs() + 50'000'000;
  sync.SongStarted(35, at, false);
  ASSERT_TRUE(probe_->Shows(JackTransportRolling));
  jack_position_t pos;
  probe_->Query(&pos);
  const double frameAtStep = pos.frame + (static_cast<double>(at) / 1000.0 - static_cast<double>(pos.usecs) -
                                          Probe::SteadyLessJackUs()) *
                                             probe_->Rate() / 1e6;
  EXPECT_NEAR(frameAtStep, FrameOf(35), 2 * probe_->Period());

  // jack_showtime sees it roll.
  std::vector<Shown> shown = ShowTime(0.3);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().state, "Rolling");
  EXPECT_GT(shown.back().frame, FrameOf(35) - 2 * probe_->Period());

  // Told again of the start the song made (as the sync hub tells every follower): nothing moves.
  probe_->Query(&pos);
  const double nowSteps = qv::StepsAtFrame(pos.frame, 120, probe_->Rate());
  sync.SongStarted(
      static_cast<std::int64_t>(std::ceil(nowSteps)),
      static_cast<std::int64_t>(
          (static_cast<double>(pos.usecs) + Probe::SteadyLessJackUs() +
           (std::ceil(nowSteps) - nowSteps) * qv::StepFrames(120, probe_->Rate()) * 1e6 / probe_->Rate()) *
          1000.0),
      false);

  // A move while it rolls (the song's own locate): the transport moves with it.
  sync.SongStarted(80, qv::SteadyNowNs() + 20'000'000, false);
  ASSERT_TRUE(WaitFor([&] {
    probe_->Query(&pos);
    return pos.frame + 2 * probe_->Period() >= FrameOf(80) && pos.frame < FrameOf(84);
  })) << pos.frame;

  // Pause: the transport stops where it is.
  sync.SongStopped(true);
  ASSERT_TRUE(probe_->Shows(JackTransportStopped));
  probe_->Query(&pos);
  EXPECT_GT(pos.frame, FrameOf(80) - 2 * probe_->Period()) << "the place is kept";
  shown = ShowTime(0.3);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().state, "Stopped");

  // Continue, then Stop: the transport rolls again, then stops at the top.
  sync.SongStarted(40, qv::SteadyNowNs() + 20'000'000, false);
  ASSERT_TRUE(probe_->Shows(JackTransportRolling));
  sync.SongStopped(false);
  ASSERT_TRUE(probe_->Shows(JackTransportStopped, 0));

  // None of its own moves came back to the song: the first thing told is another client's move.
  Transport("locate " + std::to_string(FrameOf(8)));
  std::vector<Told> before;
  const auto told = song_.Next(Told::Locate, &before);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->step, 8);
  EXPECT_TRUE(before.empty()) << before.size() << " told, the first of kind " << before.front().kind;
}

TEST_F(JackTransport, TimebaseMasterGivesTheSongsBarBeatAndTempo) {
  constexpr double kBpm = 90;
  qv::TJackTransportSync sync(song_, false, true, song_.Post());
  sync.SongTempo(kBpm);
  ASSERT_TRUE(WaitFor([&] { return sync.Master(); }));
  // At rest it takes no part in the cycle.
  ExpectRestsWithoutBbt(sync, *probe_);

  // The song plays from box 2 step 5 (bar 3, beat 2) and tells its steps; its clock keeps the
  // bar and beat, whatever frame the transport started on. The transport's first cycles show
  // them, the bar's shape and the tempo.
  const double stepNs = 60e9 / (kBpm * 4);
  const std::int64_t first = 16 * 2 + 4, at = qv::SteadyNowNs() + 30'000'000;
  jack_position_t pos = FirstRolling(sync, *probe_, [&] { sync.SongStarted(first, at, false); });
  ASSERT_TRUE(pos.valid & JackPositionBBT);
  EXPECT_TRUE(sync.Activated());
  EXPECT_EQ(pos.bar, 3);
  EXPECT_EQ(pos.beats_per_bar, 4);
  EXPECT_EQ(pos.beat_type, 4);
  EXPECT_EQ(pos.ticks_per_beat, qv::kTransportTicksPerBeat);
  EXPECT_EQ(pos.beats_per_minute, kBpm);
  std::atomic<bool> stepping{true};
  std::thread steps([&] {
    for (std::int64_t s = first + 1; stepping.load(); ++s) {
      const std::int64_t due = at + static_cast<std::int64_t>(static_cast<double>(s - first) * stepNs);
      while (stepping.load() && qv::SteadyNowNs() < due) std::this_thread::sleep_for(1ms);
      sync.SongStep(s, due);
    }
  });
  ASSERT_TRUE(probe_->Shows(JackTransportRolling));
  const std::vector<Shown> shown = ShowTime(0.6);
  stepping.store(false);
  steps.join();

  // One sample a cycle: the cycle's time on the steady clock, its beats given and wanted.
  struct Sample {
    double us, got, want;
  };
  std::vector<Sample> samples;
  const auto beatsOf = [](int bar, int beat, double tick) {
    return (bar - 1) * 4 + beat - 1 + tick / qv::kTransportTicksPerBeat;
  };
  for (const Shown& s : shown) {
    if (s.state != "Rolling" || !s.bbt ||
        (!samples.empty() && samples.back().us == static_cast<double>(s.usecs)))
      continue;
    const double us = static_cast<double>(s.usecs);
    const double steps = static_cast<double>(first) +
                         ((us + Probe::SteadyLessJackUs()) * 1000.0 - static_cast<double>(at)) / stepNs;
    const qv::TBarBeatTick want = qv::BarBeatTickOf(steps);
    samples.push_back({us, beatsOf(s.bar, s.beat, s.tick), beatsOf(want.Bar, want.Beat, want.Tick)});
    if (samples.size() == 1) {
      // The transport rolls a moment before the song's first step, bar 3 beat 2.
      EXPECT_EQ(s.bar, 3);
      EXPECT_GE(s.beat, 1);
      EXPECT_LE(s.beat, 2);
    }
  }
  ASSERT_GT(samples.size(), 5u);
  EXPECT_LT(samples.back().got, 12) << "still bar 3";
  // On the song's own clock: within two milliseconds but for the cycles a loaded machine woke
  // late (JACK's cycle time is when it woke, the timebase's the cycle's own), never a cycle off.
  const double msPerBeat = 60e3 / kBpm, periodMs = probe_->Period() * 1e3 / probe_->Rate();
  std::vector<double> offMs;
  for (const Sample& x : samples) offMs.push_back(std::abs(x.got - x.want) * msPerBeat);
  std::sort(offMs.begin(), offMs.end());
  EXPECT_LE(offMs[offMs.size() / 2], 2.0) << "median, milliseconds";
  EXPECT_LT(offMs.back(), periodMs) << "milliseconds";
  // The tempo its ticks show: the slope of the beats over the cycles' times.
  double mt = 0, mb = 0;
  for (const Sample& x : samples) mt += x.us / samples.size(), mb += x.got / samples.size();
  double num = 0, den = 0;
  for (const Sample& x : samples) num += (x.us - mt) * (x.got - mb), den += (x.us - mt) * (x.us - mt);
  ASSERT_GT(den, 0);
  EXPECT_NEAR(num / den * 60e6, kBpm, kBpm * 0.01);

  // Stop: back to the top, at rest out of the cycle.
  const std::int64_t beforeStop = qv::SteadyNowNs();
  sync.SongStopped(false);
  ASSERT_TRUE(probe_->Shows(JackTransportStopped, 0));
  ExpectRestsWithoutBbt(sync, *probe_);

  // A step the step timer told beside the stop (due before it) plays nothing: still at rest
  // past the next look.
  sync.SongStep(first + 40, beforeStop);
  std::this_thread::sleep_for(500ms);
  ExpectRestsWithoutBbt(sync, *probe_);

  // Steps without a start (a MIDI clock leads the song): in the cycle with the bar and beat.
  sync.SongStep(0, qv::SteadyNowNs());
  ASSERT_TRUE(
      WaitFor([&] { return sync.Activated() && (probe_->Query(&pos), pos.valid & JackPositionBBT); }));
  sync.SongStopped(false);
  ExpectRestsWithoutBbt(sync, *probe_);
}

// Every road into a play and out of it: the master's client is in the cycle, with the song's bar
// and beat from the transport's first cycles, only while the song plays or the transport rolls.
TEST_F(JackTransport, TimebaseMasterIsInTheCycleOnlyWhileSomethingPlays) {
  constexpr double kBpm = 90;
  qv::TJackTransportSync sync(song_, true, true, song_.Post());
  sync.SongTempo(kBpm);
  ASSERT_TRUE(WaitFor([&] { return sync.Master(); }));
  ExpectRestsWithoutBbt(sync, *probe_);
  const auto expectOurs = [&](const jack_position_t& pos, const char* road) {
    EXPECT_TRUE(pos.valid & JackPositionBBT) << road;
    EXPECT_EQ(pos.beats_per_minute, kBpm) << road;
    EXPECT_TRUE(sync.Activated()) << road;
  };
  const auto start = [&](std::int64_t step) {
    sync.SongStarted(step, qv::SteadyNowNs() + 20'000'000, false);
  };

  // Another client locates the transport at rest: the song is told, the client stays out.
  Transport("locate " + std::to_string(qv::FrameOfSteps(24, kBpm, probe_->Rate())));
  const auto located = song_.Next(Told::Locate);
  ASSERT_TRUE(located);
  EXPECT_EQ(located->step, 24);
  ExpectRestsWithoutBbt(sync, *probe_);

  // The song's start from rest, its stop.
  expectOurs(FirstRolling(sync, *probe_, [&] { start(24); }), "the song's start");
  sync.SongStopped(true);
  ASSERT_TRUE(probe_->Shows(JackTransportStopped));
  ExpectRestsWithoutBbt(sync, *probe_);

  // A start, a pause and a start at once: it plays on with the timebase, and rests after the stop.
  expectOurs(FirstRolling(sync, *probe_, [&] { start(0); }), "a start before the pause");
  sync.SongStopped(true);
  start(40);
  jack_position_t pos;
  ASSERT_TRUE(WaitFor([&] {
    return probe_->Query(&pos) == JackTransportRolling &&
           pos.frame + 2 * probe_->Period() >= qv::FrameOfSteps(40, kBpm, probe_->Rate());
  }));
  std::this_thread::sleep_for(200ms);  // past the stop's own move
  ASSERT_EQ(probe_->Query(&pos), JackTransportRolling);
  expectOurs(pos, "a start right after a pause");
  sync.SongStopped(false);
  ASSERT_TRUE(probe_->Shows(JackTransportStopped, 0));
  ExpectRestsWithoutBbt(sync, *probe_);

  // Another client's start, seen by the look at rest: in the cycle while the transport rolls.
  Transport("play");
  ASSERT_TRUE(song_.Next(Told::Start));
  ASSERT_TRUE(WaitFor([&] {
    return sync.Activated() && probe_->Query(&pos) == JackTransportRolling && (pos.valid & JackPositionBBT);
  }));
  expectOurs(pos, "another client's start");
  Transport("stop");
  ASSERT_TRUE(song_.Next(Told::Stop));
  ExpectRestsWithoutBbt(sync, *probe_);

  // Another client took the timebase at rest (jack_transport as master at 150 beats a minute,
  // for two seconds): the song's start takes it back, from the first cycles.
  FILE* other = ::popen(
      "(printf 'master\ntempo 150\n'; sleep 2) | timeout -k 5 30 jack_transport >/dev/null 2>&1", "r");
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(
      WaitFor([&] { return probe_->Query(&pos) == JackTransportStopped && pos.beats_per_minute == 150; }));
  expectOurs(FirstRolling(sync, *probe_, [&] { start(0); }), "a start after another took the timebase");
  sync.SongStopped(false);
  ASSERT_TRUE(probe_->Shows(JackTransportStopped, 0));
  ExpectRestsWithoutBbt(sync, *probe_);
  ::pclose(other);
}

TEST_F(JackTransport, FollowsTheTempoOfAnotherTimebaseMaster) {
  qv::TJackTransportSync sync(song_, true, false, song_.Post());
  ASSERT_TRUE(WaitFor([&] { return sync.Connected(); }));
  // jack_transport as master gives its own tempo; the song follows it, and plays from the bar
  // and beat it gives.
  // It stays a second, its timebase with it.
  ASSERT_EQ(std::system("(printf 'master\\ntempo 150\\nlocate 0\\nplay\\n'; sleep 1) | timeout -k 5 30 "
                        "jack_transport >/dev/null 2>&1"),
            0);
  auto tempo = song_.Next(Told::Tempo);
  ASSERT_TRUE(tempo);
  EXPECT_NEAR(tempo->bpm, 150, 1e-6);
}

// Last: it restarts the suite's server.
TEST_F(JackTransport, SurvivesTheServersEndAndReturn) {
  qv::TJackTransportSync sync(song_, true, true, song_.Post());
  // Beside it one that only follows: its client, never activated, hears of the end too.
  FakeSong other;
  qv::TJackTransportSync follower(other, true, false, other.Post());
  ASSERT_TRUE(WaitFor([&] { return sync.Connected() && sync.Master() && follower.Connected(); }));
  sync.SongTempo(120);
  const std::int64_t at = qv::SteadyNowNs() + 20'000'000;
  sync.SongStarted(16, at, false);
  ASSERT_TRUE(probe_->Shows(JackTransportRolling));
  probe_.reset();  // a client of a server that went cannot be closed
  server_->Kill(SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return !sync.Connected() && !follower.Connected(); }));
  ASSERT_TRUE(server_->Restart());
  ASSERT_TRUE(WaitFor([&] { return sync.Connected() && sync.Master() && sync.Returns() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return follower.Connected() && follower.Returns() == 1; }));
  const std::int64_t backNs = qv::SteadyNowNs();

  // Made anew while the song plays, it takes the new transport to the song's place: the place
  // the song had when the client was back, or later (a new server that runs no cycle for a
  // while on a loaded machine holds its transport back).
  jack_position_t pos;
  // A loaded machine's new server may refuse a client at first.
  std::unique_ptr<Probe> made;
  ASSERT_TRUE(WaitFor([&] {
    made = std::make_unique<Probe>();
    return made->Ok();
  }));
  Probe& probe = *made;
  ASSERT_TRUE(probe.Shows(JackTransportRolling));
  probe.Query(&pos);
  const auto songSteps = [&](double ns) { return 16 + (ns - static_cast<double>(at)) / (60e9 / (120 * 4)); };
  const double transportSteps = qv::StepsAtFrame(pos.frame, 120, probe.Rate());
  EXPECT_GE(transportSteps, songSteps(static_cast<double>(backNs)) - 1);
  EXPECT_LE(transportSteps, songSteps(static_cast<double>(qv::SteadyNowNs())) + 1);
  sync.SongStopped(false);
  ASSERT_TRUE(probe.Shows(JackTransportStopped, 0));

  // It follows and gives its timebase as before.
  Transport("play");
  ASSERT_TRUE(song_.Next(Told::Start));
  ASSERT_TRUE(
      WaitFor([&] { return probe.Query(&pos) == JackTransportRolling && (pos.valid & JackPositionBBT); }));
  EXPECT_EQ(pos.beats_per_minute, 120);
  Transport("stop");
  ASSERT_TRUE(song_.Next(Told::Stop));
  ExpectRestsWithoutBbt(sync, probe);

  // Lost and back at rest: made anew out of the cycle, the song's next start in it.
  made.reset();
  server_->Kill(SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return !sync.Connected(); }));
  ASSERT_TRUE(server_->Restart());
  ASSERT_TRUE(WaitFor([&] { return sync.Connected() && sync.Master() && sync.Returns() == 2; }));
  ASSERT_TRUE(WaitFor([&] {
    made = std::make_unique<Probe>();
    return made->Ok();
  }));
  ExpectRestsWithoutBbt(sync, *made);
  pos = FirstRolling(sync, *made, [&] { sync.SongStarted(0, qv::SteadyNowNs() + 20'000'000, true); });
  EXPECT_TRUE(pos.valid & JackPositionBBT);
  EXPECT_TRUE(sync.Activated());
  sync.SongStopped(false);
  ASSERT_TRUE(made->Shows(JackTransportStopped, 0));
}

}  // namespace
