// The song's news as the step timer and the transport tell them, and the hub between the song
// and its leaders and followers.
#include "sync/io/sync_hub.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../sequencer/seq_fakes.h"
#include "platform/steady_clock_ns.h"
#include "sequencer/io/sequencer_clock.h"
#include "sync/midi_clock.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

// What a follower heard, in order.
class Heard : public ISongListener {
 public:
  struct News {
    char kind;  // 'S' started, 's' step, 'P' paused, 'X' stopped, 'T' tempo
    std::int64_t step = 0, atNs = 0;
    bool fromTop = false;
    double bpm = 0;
  };
  void SongStarted(std::int64_t songStep, std::int64_t atNs, bool fromTop) override { Add({'S', songStep, atNs, fromTop}); }
  void SongStep(std::int64_t songStep, std::int64_t atNs) override { Add({'s', songStep, atNs}); }
  void SongStopped(bool paused) override { Add({paused ? 'P' : 'X'}); }
  void SongTempo(double bpm) override { Add({'T', 0, 0, false, bpm}); }

  // Waits (without a bound on a quiet machine's speed) until `steps` steps came after the latest start.
  bool WaitSteps(int steps) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 30s, [&] { return StepsSinceStart() >= steps; });
  }
  std::vector<News> Take() {
    std::lock_guard lock(m_);
    return std::exchange(news_, {});
  }

 private:
  void Add(News n) {
    {
      std::lock_guard lock(m_);
      news_.push_back(n);
    }
    cv_.notify_all();
  }
  int StepsSinceStart() const {
    int n = 0;
    for (const News& x : news_) n = x.kind == 'S' ? 0 : n + (x.kind == 's');
    return n;
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<News> news_;
};

std::string Kinds(const std::vector<Heard::News>& news) {
  std::string k;
  for (const auto& n : news)
    if (k.empty() || n.kind != 's' || k.back() != 's') k += n.kind;
  return k;
}

// A quiet song on the step timer, its news heard; the tempo told as the period is set.
struct ClockHeard {
  TProject song = qvtest::QuietSong();
  Heard heard;  // outlives the clock: no step is told to it once gone
  TSequencerClock clock{song, TSeqOutputs{}};
  explicit ClockHeard(int intervalMs) {
    clock.SetSongListener(&heard);
    clock.SetInterval(intervalMs);
  }
};

// Every road by which the song starts, stops and changes its tempo tells the followers, and
// its steps come with their due times on the step timer's grid, the first where the start said.
TEST(SongNews, TheSequencerClockTellsEveryStartStopAndStep) {
  ClockHeard f(20);
  TSequencerClock& clock = f.clock;
  Heard& heard = f.heard;
  auto news = heard.Take();
  ASSERT_EQ(news.size(), 1u) << "a new tempo is told";
  EXPECT_DOUBLE_EQ(news[0].bpm, 750.0);
  clock.Start();
  ASSERT_TRUE(heard.WaitSteps(5));
  clock.Pause();
  news = heard.Take();
  ASSERT_GE(news.size(), 8u);
  EXPECT_EQ(Kinds(news).substr(0, 2), "TS") << Kinds(news);
  EXPECT_EQ(news.back().kind, 'P');
  EXPECT_DOUBLE_EQ(news[0].bpm, 750.0);
  ASSERT_TRUE(news[1].fromTop);
  EXPECT_EQ(news[1].step, 0);
  std::int64_t lastStep = -1;
  for (std::size_t i = 2; i + 1 < news.size(); ++i) {
    ASSERT_EQ(news[i].kind, 's');
    EXPECT_EQ(news[i].step, static_cast<std::int64_t>(i - 2));
    EXPECT_EQ(news[i].atNs, news[1].atNs + static_cast<std::int64_t>(i - 2) * StepNs(20)) << i;
    lastStep = news[i].step;
  }

  const struct {
    const char* what;
    std::function<void()> stop;
    char told;
  } roads[] = {
      {"the program's pause", [&] { clock.Hold(0); }, 'P'},
      {"Stop", [&] { clock.Stop(); }, 'X'},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    clock.Start();  // a Continue from the place the pause kept
    ASSERT_TRUE(heard.WaitSteps(2));
    road.stop();
    news = heard.Take();
    ASSERT_GE(news.size(), 4u);
    EXPECT_EQ(news[1].kind, 'S');
    EXPECT_FALSE(news[1].fromTop);
    EXPECT_EQ(news[1].step, lastStep + 1);
    EXPECT_EQ(news[2].step, lastStep + 1);
    EXPECT_EQ(news[2].atNs, news[1].atNs);
    EXPECT_EQ(news.back().kind, road.told);
    lastStep = news[news.size() - 2].step;
  }
  clock.Start();  // from the top after Stop
  ASSERT_TRUE(heard.WaitSteps(1));
  clock.SetInterval(40);
  clock.Stop();
  clock.Stop();  // a second Stop tells nothing
  news = heard.Take();
  EXPECT_TRUE(news[1].fromTop);
  EXPECT_EQ(news[2].step, 0);
  std::string kinds = Kinds(news);
  EXPECT_EQ(kinds.substr(kinds.size() - 2), "TX") << kinds;
}

// While a leader's clock gives the steps, the step timer plays one step for each, at its time.
TEST(SongNews, ALeadersStepsPlayTheSong) {
  ClockHeard f(500);
  TSequencerClock& clock = f.clock;
  Heard& heard = f.heard;
  clock.SetLeaderSteps(true);
  heard.Take();
  clock.Start();
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(clock.Running()) << "no step of its own";
  std::vector<std::int64_t> due;
  for (int i = 0; i < 4; ++i) {
    due.push_back(SteadyNowNs() + 2'000'000);
    clock.LeaderStep(due.back());
    while (clock.Running()) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(heard.WaitSteps(3));  // the last one's handler may still be telling it
  clock.SetLeaderSteps(false);
  const auto news = heard.Take();
  // The first step of a start from the top plays nothing; the others play steps 0, 1, 2.
  ASSERT_EQ(news.size(), 3u) << Kinds(news);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(news[i].kind, 's');
    EXPECT_EQ(news[i].step, i);
    EXPECT_EQ(news[i].atNs, due[i + 1]);
  }
}

struct FakeTransport : ISyncTransport {
  std::vector<std::string> calls;
  bool playing = false, paused = false;
  void Play() override { calls.push_back("Play"), playing = true, paused = false; }
  void Pause() override { calls.push_back("Pause"), playing = false, paused = true; }
  void Stop() override { calls.push_back("Stop"), playing = paused = false; }
  bool Playing() const override { return playing; }
  bool Paused() const override { return paused; }
  void Locate(std::int64_t s) override { calls.push_back("Locate " + std::to_string(s)); }
  void FollowTempo(double bpm) override { calls.push_back("Tempo " + std::to_string(bpm)); }
  void LeaderSteps(bool on) override { calls.push_back(on ? "LeaderSteps on" : "LeaderSteps off"); }
  void Step(std::int64_t at) override { calls.push_back("Step " + std::to_string(at)); }
  void ShowNews(const std::string& t) override { calls.push_back("News " + t); }
};

TEST(SyncHub, ALeadersWishesGoThroughTheTransport) {
  FakeTransport t;
  TSyncHub hub(t);
  using V = std::vector<std::string>;
  const struct {
    const char* what;
    std::function<void()> wish;
    V calls;
  } cases[] = {
      {"start from the top", [&] { hub.LeaderStart(0, 0); }, {"Play"}},
      {"a start while playing", [&] { hub.LeaderStart(0, 0); }, {}},
      {"pause", [&] { hub.LeaderStop(true); }, {"Pause"}},
      {"continue from box 3 step 5", [&] { hub.LeaderStart(SongStepOf(3, 5), 7); }, {"Locate 53", "Play", "Step 7"}},
      {"stop", [&] { hub.LeaderStop(false); }, {"Stop"}},
      {"a move", [&] { hub.LeaderLocate(16); }, {"Locate 16"}},
      {"a tempo", [&] { hub.LeaderTempo(137.5); }, {"Tempo 137.500000"}},
      {"a step", [&] { hub.LeaderStep(42); }, {"Step 42"}},
      {"news", [&] { hub.LeaderNews("MIDI clock stopped"); }, {"News MIDI clock stopped"}},
  };
  for (const auto& c : cases) {
    t.calls.clear();
    c.wish();
    EXPECT_EQ(t.calls, c.calls) << c.what;
  }
}

TEST(SyncHub, TheChoicesMakeTheFollowersAndTheNewsReachThemInOrder) {
  FakeTransport t;
  TSyncHub hub(t);
  const struct {
    const char* what;
    TSyncSettings settings;
    std::size_t followers;
    const char* steps;
  } cases[] = {
      {"no sync", {}, 0, "LeaderSteps off"},
      {"a MIDI clock leader: its steps", {ESyncLeader::MidiClock, "", false, false}, 1, "LeaderSteps on"},
      {"clock out with neither device nor JACK", {ESyncLeader::Quintavel, "", true, false}, 0, "LeaderSteps off"},
      {"the JACK transport followed", {ESyncLeader::JackTransport, "", false, false}, 1, "LeaderSteps off"},
      {"the JACK timebase given alone", {ESyncLeader::Quintavel, "", false, true}, 1, "LeaderSteps off"},
      {"the JACK transport followed and its timebase given: one client",
       {ESyncLeader::JackTransport, "", false, true}, 1, "LeaderSteps off"},
      {"a MIDI clock leader and the JACK timebase", {ESyncLeader::MidiClock, "", false, true}, 2, "LeaderSteps on"},
  };
  // The JACK transport's client looks for a server of this test's own, which never comes.
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  const std::string kept = server ? server : "";
  setenv("JACK_DEFAULT_SERVER", ("quintavel-none-" + std::to_string(getpid())).c_str(), 1);
  for (const auto& c : cases) {
    t.calls.clear();
    hub.Apply(c.settings, TSyncDevices{});
    EXPECT_EQ(hub.Followers(), c.followers) << c.what;
    EXPECT_EQ(hub.Settings(), c.settings) << c.what;
    ASSERT_FALSE(t.calls.empty()) << c.what;
    EXPECT_EQ(t.calls.back(), c.steps) << c.what;
  }
  auto a = std::make_shared<Heard>(), b = std::make_shared<Heard>();
  hub.AddFollower(a);
  hub.AddFollower(b);
  hub.SongTempo(120);
  hub.SongStarted(0, 5, true);
  hub.SongStep(0, 5);
  hub.SongStopped(true);
  for (auto* h : {a.get(), b.get()}) EXPECT_EQ(Kinds(h->Take()), "TSsP");
  // Made anew for new choices: the followers of the old ones go.
  hub.Apply(TSyncSettings{}, TSyncDevices{});
  EXPECT_EQ(hub.Followers(), 0u);
  if (server)
    setenv("JACK_DEFAULT_SERVER", kept.c_str(), 1);
  else
    unsetenv("JACK_DEFAULT_SERVER");
}

// While no Link leads, the user's Play is the song's own.
TEST(SyncHub, NoLeaderTakesPlayButLink) {
  FakeTransport t;
  TSyncHub hub(t);
  EXPECT_FALSE(hub.TakePlay());
  hub.Apply({ESyncLeader::MidiClock, "", false, false}, TSyncDevices{});
  EXPECT_FALSE(hub.TakePlay());
  EXPECT_EQ(hub.LinkPeers(), 0u);
}

}  // namespace

namespace {

// An external output: the clock's bytes in order, each with the time it was sent.
class ClockDevice final : public qvtest::TRecorder {
 public:
  std::mutex m;
  std::vector<std::pair<std::uint8_t, std::int64_t>> sent;
  void SendMessage(const std::uint8_t* bytes, std::size_t) override {
    std::lock_guard l(m);
    sent.emplace_back(bytes[0], SteadyNowNs());
  }
  std::string Statuses() {
    std::lock_guard l(m);
    std::string s;
    for (auto [status, at] : sent) s += status == kMidiClock ? "c" : status == kMidiStart ? "S" : status == kMidiStop ? "X" : status == kMidiContinue ? "C" : "P";
    return s;
  }
};

// Clock out to a device without timestamps: its thread sends Start, the clocks, Stop, the position
// and Continue in order, no clock before its time.
TEST(ClockOutDevice, TheClocksThreadSendsInOrderAtTheirTimes) {
  FakeTransport t;
  TSyncHub hub(t);
  auto device = std::make_shared<ClockDevice>();
  hub.Apply(TSyncSettings{ESyncLeader::Quintavel, "", true, false}, TSyncDevices{device, false, {}, {}});
  ASSERT_EQ(hub.Followers(), 1u);
  ClockHeard f(20);
  f.clock.SetSongListener(&hub);
  hub.AddFollower(std::shared_ptr<ISongListener>(&f.heard, [](ISongListener*) {}));
  f.clock.Start();
  ASSERT_TRUE(f.heard.WaitSteps(3));
  f.clock.Pause();
  f.clock.Start();
  ASSERT_TRUE(f.heard.WaitSteps(2));
  f.clock.Stop();
  // The Stop reaches the device after what was due before it.
  const auto stops = [&] {
    const std::string now = device->Statuses();
    return std::count(now.begin(), now.end(), 'X');
  };
  for (int i = 0; i < 3000 && stops() < 2; ++i) std::this_thread::sleep_for(1ms);
  const std::string s = device->Statuses();
  ASSERT_EQ(std::count(s.begin(), s.end(), 'X'), 2) << s;
  const auto x1 = s.find('X');
  EXPECT_EQ(s[0], 'S') << s;
  EXPECT_EQ(s.substr(x1 + 1, 2), "PC") << s;
  EXPECT_EQ(s.back(), 'X') << s;
  EXPECT_EQ(s.find_first_not_of('c', 1), x1) << "only clocks between Start and Stop: " << s;
  // Each clock sent no earlier than its place: start + k x step / 6.
  std::lock_guard l(device->m);
  const auto news = f.heard.Take();
  const std::int64_t start = std::find_if(news.begin(), news.end(), [](const Heard::News& n) { return n.kind == 'S'; })->atNs;
  for (std::size_t k = 1; k < x1; ++k) EXPECT_GE(device->sent[k].second, ClockNs(start, StepNs(20), static_cast<std::int64_t>(k - 1))) << k;
}

}  // namespace
