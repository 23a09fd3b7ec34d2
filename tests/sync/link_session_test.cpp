// The song in a Link session with a peer of the test's own (link_peer.cpp, on Link's own clock),
// both inside a network namespace of the test's own with only the loopback interface up, so that
// nothing they send leaves the machine. The outer test makes the namespace and runs the cases in
// a child of this binary there; where no namespace can be made it skips with the reason.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_test.h"
#include "jack_server.h"
#include "missing_resource.h"
#include "platform/steady_clock_ns.h"
#include "sync/io/link_sync.h"
#include "sync/link_beats.h"
#include "within.h"

extern char** environ;

namespace qv {
namespace {

using namespace std::chrono_literals;

constexpr const char* kInNamespace = "QV_LINK_NAMESPACE";
// What the library promises: peers agree on the session's phase within a couple of milliseconds.
constexpr double kPhaseToleranceNs = 2e6;
// A peer is found within a few of Link's broadcasts; far beyond what a loaded machine takes.
constexpr auto kFindBound = 20s;
// A change made on one side reaches the other within a second.
constexpr auto kChangeBound = 1s;
// Link sends a tempo as whole microseconds a beat: 137.5 arrives as 137.50003.
constexpr double kTempoWire = 1e-3;

std::string NamespaceCommand() {
  return std::string(kInNamespace) +
         "=1 unshare --net --map-root-user sh -c "
         "'ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo && exec \"$@\"' sh";
}

TEST(LinkSession, WithAPeerInANetworkNamespaceOfItsOwn) {
  if (std::system("unshare --net --map-root-user sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo' "
                  ">/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no network namespace of our own with a multicast route on lo (unshare --net "
                    "--map-root-user, ip): Link's peers would reach the machine's network";
  }
  std::string output;
  const int status = qvtest::RunChildTest("*DISABLED_Link*", {NamespaceCommand()}, output);
  EXPECT_EQ(status, 0) << output;
  // Cases the child skipped say why here.
  for (std::size_t at = 0; (at = output.find("[  SKIPPED ] ", at)) != std::string::npos; ++at)
    std::printf("%s\n", output.substr(at, output.find('\n', at) - at).c_str());
}

// The GUI thread's queue: the test's own thread runs what was posted when it pumps.
class TGuiQueue {
 public:
  TPostToGui Poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    };
  }
  void Pump() {
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

// The song as the leader sees it: what it was asked, in order (GUI thread only).
struct TSong : ISongFollower {
  struct TStart {
    std::int64_t Step, AtNs;
  };
  std::vector<TStart> Starts;
  std::vector<bool> Stops;  // keepPlace of each
  std::vector<double> Tempos;
  std::vector<std::string> News;
  void LeaderStart(std::int64_t songStep, std::int64_t atNs) override { Starts.push_back({songStep, atNs}); }
  void LeaderStop(bool keepPlace) override { Stops.push_back(keepPlace); }
  void LeaderLocate(std::int64_t) override {}
  void LeaderTempo(double bpm) override { Tempos.push_back(bpm); }
  void LeaderStep(std::int64_t) override {}
  void LeaderNews(const std::string& text) override { News.push_back(text); }
};

// A process of the test's, its input a pipe and its output read as it comes.
class TProcess {
 public:
  explicit TProcess(std::vector<std::string> args) {
    ::signal(SIGPIPE, SIG_IGN);  // a peer that died is a failed case, not the test's end
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
  }
  ~TProcess() { End(); }
  bool Running() const { return pid_ > 0; }
  bool Write(const std::string& text) {
    return pid_ > 0 && ::write(in_, text.data(), text.size()) == ssize_t(text.size());
  }
  // What the process wrote up to its next separator (one of seps), waiting up to 20 s for it;
  // "" if none came.
  std::string ReadUntil(const char* seps) {
    const std::int64_t until = SteadyNowNs() + 20'000'000'000;
    for (;;) {
      const std::size_t eol = buffer_.find_first_of(seps);
      if (eol != std::string::npos) {
        std::string piece = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return piece;
      }
      pollfd p{out_, POLLIN, 0};
      const int left = int((until - SteadyNowNs()) / 1'000'000);
      if (left <= 0 || ::poll(&p, 1, left) <= 0) return "";
      char chunk[512];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return "";
      buffer_.append(chunk, std::size_t(got));
    }
  }
  int Output() const { return out_; }
  // Its input ends (each peer then leaves the session and ends), and it is waited for.
  void Wait() {
    if (pid_ <= 0) return;
    ::close(in_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  void End() {
    Wait();
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

// The other side of the session: what each of the peers can be asked and made to do.
class IPeer {
 public:
  virtual ~IPeer() = default;
  virtual bool Running() = 0;
  virtual int Peers() = 0;
  virtual double Tempo() = 0;
  virtual bool Playing() = 0;
  virtual void TempoUp() = 0;  // one beat a minute faster
  virtual void Play(bool play) = 0;
  virtual void Quit() = 0;
};

// Our own peer (link_peer.cpp): a command line, an answer line.
class TOwnPeer final : public IPeer {
 public:
  std::string Ask(const std::string& command) { return process_.Write(command + "\n") ? process_.ReadUntil("\n") : ""; }
  double Number(const std::string& command) { return std::atof(Ask(command).c_str()); }
  // The peer's phase at a steady time against the one expected there, as a time in nanoseconds.
  double PhaseErrorNs(std::int64_t atNs, double expectedPhase, double bpm) {
    double beats = Number("phase " + std::to_string(atNs)) - expectedPhase;
    beats -= kLinkQuantum * std::round(beats / kLinkQuantum);
    return beats * 60e9 / bpm;
  }
  bool Running() override { return process_.Running(); }
  int Peers() override { return int(Number("peers")); }
  double Tempo() override { return Number("tempo"); }
  bool Playing() override { return Ask("playing") == "1"; }
  void TempoUp() override { Ask("settempo " + std::to_string(Tempo() + 1)); }
  void Play(bool play) override { Ask(play ? "play" : "stop"); }
  void Quit() override { process_.End(); }

 private:
  TProcess process_{{QV_LINK_PEER}};
};

// LinkHut, Link's reference peer (ableton-link-utils), on a JACK server of its own (Debian's
// build plays its metronome through JACK, and takes its start and tempo from its audio cycle).
// Its keys: a joins the session, s syncs start and stop, space starts and stops, e raises the
// tempo; it writes its state line over and over: "yes | 1 | 4 | yes [playing] | 120.00 | 3.50 | XXXO".
class TLinkHut final : public IPeer {
 public:
  TLinkHut() {
    if (!process_.Running()) return;
    reader_ = std::thread([this] { Read(); });
    process_.Write("as");  // it starts outside the session and without start and stop sync
  }
  ~TLinkHut() override { Quit(); }
  bool JackReady() const { return jackReady_; }
  bool Running() override { return jackReady_ && process_.Running(); }
  int Peers() override { return std::atoi(Field(1).c_str()); }
  double Tempo() override { return std::atof(Field(4).c_str()); }
  bool Playing() override { return Field(3).find("[playing]") != std::string::npos; }
  void TempoUp() override { process_.Write("e"); }
  void Play(bool play) override {
    if (Playing() != play) process_.Write(" ");
  }
  void Quit() override {
    process_.Write("q");  // its input's end alone does not end it
    process_.Wait();
    if (reader_.joinable()) reader_.join();
    process_.End();
  }

 private:
  // A field of a state line written after the question ("" if it writes none).
  std::string Field(std::size_t index) {
    std::unique_lock lock(mutex_);
    const std::uint64_t asked = lines_;
    if (!written_.wait_for(lock, 20s, [&] { return lines_ >= asked + 2 || ended_; }) || latest_.size() <= index)
      return "";
    return latest_[index];
  }
  void Read() {
    std::string pending;
    char chunk[1024];
    for (ssize_t got; (got = ::read(process_.Output(), chunk, sizeof chunk)) > 0;) {
      pending.append(chunk, std::size_t(got));
      for (std::size_t eol; (eol = pending.find_first_of("\r\n")) != std::string::npos;) {
        Parse(pending.substr(0, eol));
        pending.erase(0, eol + 1);
      }
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    written_.notify_all();
  }
  void Parse(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
      fields.push_back(line.substr(from, bar - from));
    fields.push_back(line.substr(from));
    if (fields.size() != 7 || line.find("enabled") != std::string::npos) return;  // not a state line
    std::lock_guard lock(mutex_);
    latest_ = std::move(fields);
    ++lines_;
    written_.notify_all();
  }

  // One server for all the cases of the process: JACK's registry holds eight for the machine.
  static qvtest::JackServer& Jack() {
    static qvtest::JackServer server;
    return server;
  }

  bool jackReady_ = Jack().Ready();  // before LinkHut, which needs it at once
  TProcess process_{{"LinkHut"}};
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable written_;
  std::vector<std::string> latest_;
  std::uint64_t lines_ = 0;
  bool ended_ = false;
};

// The song's Link session beside a peer, both found before the case begins.
class TLinkFixture {
 protected:
  void Join(std::unique_ptr<IPeer> peer) {
    if (!std::getenv(kInNamespace)) GTEST_SKIP() << "runs only inside the namespace the outer test makes";
    peer_ = std::move(peer);
    ASSERT_TRUE(peer_->Running());
    sync_.emplace(song_, gui_.Poster(), 120.0);
    ASSERT_TRUE(Until(kFindBound, [&] { return sync_->PeerCount() == 1 && peer_->Peers() == 1; }))
        << "no peer found on the loopback interface";
    ASSERT_TRUE(Until(kFindBound, [&] { return !song_.News.empty(); }));
    EXPECT_EQ(song_.News.back(), "Ableton Link: 1 peer");
  }
  // Polls cond while the GUI queue runs what was posted.
  bool Until(std::chrono::milliseconds bound, const std::function<bool()>& cond) {
    return qvtest::Within(bound, [&] {
      gui_.Pump();
      return cond();
    });
  }

  TGuiQueue gui_;
  TSong song_;
  std::unique_ptr<IPeer> peer_;
  std::optional<TLinkSync> sync_;  // after the peer: ends first
};

enum class EPeer { Own, LinkHut };

class DISABLED_LinkWithPeer : public TLinkFixture, public testing::TestWithParam<EPeer> {
 protected:
  void SetUp() override {
    if (GetParam() == EPeer::Own) return Join(std::make_unique<TOwnPeer>());
    if (std::system("command -v LinkHut >/dev/null && command -v jackd >/dev/null") != 0)
      QV_SKIP_MISSING("LinkHut (ableton-link-utils) or jackd (jackd2) is not installed");
    auto hut = std::make_unique<TLinkHut>();
    if (!hut->JackReady()) QV_SKIP_MISSING("no JACK server of the test's own started for LinkHut");
    Join(std::move(hut));
  }
};

INSTANTIATE_TEST_SUITE_P(Peers, DISABLED_LinkWithPeer, testing::Values(EPeer::Own, EPeer::LinkHut),
                         [](const auto& info) { return info.param == EPeer::Own ? "Own" : "LinkHut"; });

TEST_P(DISABLED_LinkWithPeer, APeerLostIsTold) {
  peer_->Quit();
  ASSERT_TRUE(Until(kFindBound, [&] { return sync_->PeerCount() == 0 && !song_.News.empty() &&
                                             song_.News.back() == "Ableton Link: no peers"; }));
}

TEST_P(DISABLED_LinkWithPeer, TempoChangesReachTheOtherSide) {
  // The song's tempo reaches the peer (LinkHut shows two decimals).
  const double songBpm = 15000.0 / 110;
  sync_->SongTempo(songBpm);
  EXPECT_TRUE(Until(kChangeBound, [&] { return std::abs(peer_->Tempo() - songBpm) < 0.006; })) << peer_->Tempo();
  // A peer's tempo reaches the song.
  peer_->TempoUp();
  ASSERT_TRUE(Until(kChangeBound, [&] {
    return !song_.Tempos.empty() && std::abs(song_.Tempos.back() - (songBpm + 1)) < kTempoWire;
  }));
  // The song plays it on its whole-millisecond step and tells that back: the session keeps the
  // peer's tempo.
  const double peerBpm = song_.Tempos.back();
  sync_->SongTempo(15000.0 / std::round(15000.0 / peerBpm));
  EXPECT_DOUBLE_EQ(sync_->SessionTempo(), peerBpm);
  // The song's own tempo coming back from the session is not told to it again.
  const std::size_t told = song_.Tempos.size();
  sync_->SongTempo(90);
  ASSERT_TRUE(Until(kChangeBound, [&] { return std::abs(peer_->Tempo() - 90) < 0.006; }));
  gui_.Pump();
  EXPECT_EQ(song_.Tempos.size(), told);
}

TEST_P(DISABLED_LinkWithPeer, StartAndStopAreSharedBothWays) {
  // The program's Play and Stop.
  sync_->Play(0);
  EXPECT_TRUE(Until(kChangeBound, [&] { return peer_->Playing(); }));
  sync_->Stop(false);
  EXPECT_TRUE(Until(kChangeBound, [&] { return !peer_->Playing(); }));
  gui_.Pump();
  // The peer's.
  peer_->Play(true);
  ASSERT_TRUE(Until(kChangeBound, [&] { return song_.Starts.size() == 2; }));
  EXPECT_EQ(song_.Starts.back().Step, 0);
  EXPECT_GT(song_.Starts.back().AtNs, SteadyNowNs() - std::int64_t(kChangeBound / 1ns));
  peer_->Play(false);
  ASSERT_TRUE(Until(kChangeBound, [&] { return song_.Stops.size() == 2; }));
  EXPECT_FALSE(song_.Stops.back());  // a peer's stop is a Stop: its next start plays from the top
  // Our own start and stop came back from the session without a second start or stop.
  gui_.Pump();
  EXPECT_EQ(song_.Starts.size(), 2u);
  EXPECT_EQ(song_.Stops.size(), 2u);
}

// The phase needs a peer that tells it at a given time: our own.
class DISABLED_LinkInPhase : public TLinkFixture, public testing::Test {
 protected:
  void SetUp() override {
    peerMadeNs_ = SteadyNowNs();
    auto peer = std::make_unique<TOwnPeer>();
    own_ = peer.get();
    Join(std::move(peer));
  }
  TOwnPeer* own_ = nullptr;
  std::int64_t peerMadeNs_ = 0;
};

TEST_F(DISABLED_LinkInPhase, PlayStartsInPhaseWithThePeer) {
  struct TCase {
    std::int64_t Step;  // where the program's Play plays from
    double Bpm;
  } cases[] = {{0, 120}, {3 * 16 + 5, 137.5}, {16, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from step " << c.Step << " at " << c.Bpm);
    ASSERT_EQ(own_->Ask("settempo " + std::to_string(c.Bpm)), "ok");
    ASSERT_TRUE(Until(kChangeBound, [&] { return std::abs(sync_->SessionTempo() - c.Bpm) < kTempoWire; }));
    const std::int64_t pressed = SteadyNowNs();
    const std::int64_t atNs = sync_->Play(c.Step);
    ASSERT_FALSE(song_.Starts.empty());
    EXPECT_EQ(song_.Starts.back().Step, c.Step);
    EXPECT_EQ(song_.Starts.back().AtNs, atNs);
    EXPECT_GE(atNs, pressed + TLinkSync::kStartLeadNs);
    EXPECT_LE(atNs, SteadyNowNs() + TLinkSync::kStartLeadNs + std::int64_t(4 * 60e9 / c.Bpm) + 1'000'000);
    // The step's place in its box is the peer's phase there, measured on the peer's own clock.
    EXPECT_LE(std::abs(own_->PhaseErrorNs(atNs, StepPhase(c.Step), c.Bpm)), kPhaseToleranceNs);
    // Later steps keep to the session's timeline.
    EXPECT_LE(std::abs(own_->PhaseErrorNs(sync_->StepTimeNs(c.Step + 7), StepPhase(c.Step + 7), c.Bpm)),
              kPhaseToleranceNs);
    sync_->Stop(false);
    EXPECT_TRUE(Until(kChangeBound, [&] { return !own_->Playing(); }));
  }
}

TEST_F(DISABLED_LinkInPhase, APeersStartReachesTheSongInPhase) {
  struct TCase {
    bool PausedAt20;  // the song paused after step 20 first: it goes on from step 21
    std::int64_t Step;
  } cases[] = {{false, 0}, {true, 21}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Step);
    if (c.PausedAt20) {
      sync_->Play(0);
      sync_->SongStep(20, SteadyNowNs());
      sync_->Stop(true);
      ASSERT_TRUE(Until(kChangeBound, [&] { return !own_->Playing(); }));
      gui_.Pump();
    }
    const std::size_t starts = song_.Starts.size(), stops = song_.Stops.size();
    own_->Play(true);
    ASSERT_TRUE(Until(kChangeBound, [&] { return song_.Starts.size() == starts + 1; }));
    const auto start = song_.Starts.back();
    EXPECT_EQ(start.Step, c.Step);
    EXPECT_LE(std::abs(own_->PhaseErrorNs(start.AtNs, StepPhase(c.Step), 120)), kPhaseToleranceNs);
    own_->Play(false);
    ASSERT_TRUE(Until(kChangeBound, [&] { return song_.Stops.size() == stops + 1; }));
  }
}

TEST_F(DISABLED_LinkInPhase, JoiningAPlayingSessionKeepsItsTempoAndFollowsItsNextStart) {
  // Link's own test plan (TEMPO-2): the peer plays alone at 130, the program joins with its song's
  // tempo of 100; the session keeps 130 and the song follows it. Made and joined a few times: a
  // Link enabled as soon as it is made took the session to its own tempo in most joins.
  sync_.reset();
  ASSERT_TRUE(Until(kFindBound, [&] { return own_->Peers() == 0; }));
  ASSERT_EQ(own_->Ask("settempo 130"), "ok");
  own_->Play(true);
  // Of two sessions that meet the older goes on when their ages are more than half a second
  // apart: the peer's is made older than that.
  const std::int64_t olderAt = peerMadeNs_ + 1'500'000'000;
  ASSERT_TRUE(qvtest::Within(kFindBound, [&] { return SteadyNowNs() > olderAt; }));
  for (int join = 0; join < 4; ++join) {
    SCOPED_TRACE(join);
    sync_.reset();
    ASSERT_TRUE(Until(kFindBound, [&] { return own_->Peers() == 0; }));
    song_ = TSong{};
    sync_.emplace(song_, gui_.Poster(), 100.0);
    ASSERT_TRUE(Until(kFindBound, [&] { return sync_->PeerCount() == 1 && own_->Peers() == 1; }));
    ASSERT_TRUE(Until(kChangeBound, [&] { return !song_.Tempos.empty(); }));
    EXPECT_NEAR(song_.Tempos.back(), 130, kTempoWire);
    EXPECT_NEAR(own_->Tempo(), 130, kTempoWire);
  }
  // Link 3.0 tells a newcomer the session's play state only when it changes: the peer's next
  // start reaches the song, on the box boundary.
  own_->Play(false);
  own_->Play(true);
  ASSERT_TRUE(Until(kChangeBound, [&] { return !song_.Starts.empty(); }));
  EXPECT_EQ(song_.Starts.back().Step, 0);
  EXPECT_LE(std::abs(own_->PhaseErrorNs(song_.Starts.back().AtNs, 0, 130)), kPhaseToleranceNs);
}

TEST_F(DISABLED_LinkInPhase, ASongThatStartedByItselfStartsTheSession) {
  // The song started by its own Play: the session plays with it, and its steps' times follow it.
  const std::int64_t atNs = SteadyNowNs() + 100'000'000;
  sync_->SongStarted(0, atNs, true);
  EXPECT_TRUE(Until(kChangeBound, [&] { return own_->Playing(); }));
  EXPECT_LE(std::abs(double(sync_->StepTimeNs(0) - atNs)), 1000.0);
  EXPECT_LE(std::abs(double(sync_->StepTimeNs(16) - atNs - 4 * 60e9 / 120)), 1000.0);
  sync_->SongStopped(false);
  EXPECT_TRUE(Until(kChangeBound, [&] { return !own_->Playing(); }));
  gui_.Pump();
  EXPECT_TRUE(song_.Starts.empty());  // nothing came back to the song
  EXPECT_TRUE(song_.Stops.empty());
}

}  // namespace
}  // namespace qv
