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
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "child_test.h"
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
  const int status = qvtest::RunChildTest("DISABLED_LinkInNamespace.*", {NamespaceCommand()}, output);
  EXPECT_EQ(status, 0) << output;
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

// The peer process and its command lines.
class TPeer {
 public:
  TPeer() {
    int toPeer[2], fromPeer[2];
    if (::pipe2(toPeer, O_CLOEXEC) != 0 || ::pipe2(fromPeer, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
    char* argv[] = {const_cast<char*>(QV_LINK_PEER), nullptr};
    if (::posix_spawn(&pid_, QV_LINK_PEER, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toPeer[0]);
    ::close(fromPeer[1]);
    in_ = toPeer[1];
    out_ = fromPeer[0];
  }
  ~TPeer() { Quit(); }
  bool Running() const { return pid_ > 0; }

  // One command and its answer ("" when the peer does not answer within the bound).
  std::string Ask(const std::string& command) {
    const std::string line = command + "\n";
    if (pid_ <= 0 || ::write(in_, line.data(), line.size()) != ssize_t(line.size())) return "";
    std::string answer;
    const std::int64_t until = SteadyNowNs() + 20'000'000'000;
    for (;;) {
      const std::size_t eol = buffer_.find('\n');
      if (eol != std::string::npos) {
        answer = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        return answer;
      }
      pollfd p{out_, POLLIN, 0};
      const int left = int((until - SteadyNowNs()) / 1'000'000);
      if (left <= 0 || ::poll(&p, 1, left) <= 0) return "";
      char chunk[256];
      const ssize_t got = ::read(out_, chunk, sizeof chunk);
      if (got <= 0) return "";
      buffer_.append(chunk, std::size_t(got));
    }
  }
  double Number(const std::string& command) { return std::atof(Ask(command).c_str()); }
  // The peer's phase at a steady time against the one expected there, as a time in nanoseconds.
  double PhaseErrorNs(std::int64_t atNs, double expectedPhase, double bpm) {
    double beats = Number("phase " + std::to_string(atNs)) - expectedPhase;
    beats -= kLinkQuantum * std::round(beats / kLinkQuantum);
    return beats * 60e9 / bpm;
  }
  void Quit() {
    if (pid_ <= 0) return;
    ::close(in_);  // its input ends: it leaves the session and ends
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
};

class DISABLED_LinkInNamespace : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv(kInNamespace)) GTEST_SKIP() << "runs only inside the namespace the outer test makes";
    ASSERT_TRUE(peer_.Running());
    sync_.emplace(song_, gui_.Poster(), 120.0);
    ASSERT_TRUE(Until(kFindBound, [&] { return sync_->PeerCount() == 1 && peer_.Number("peers") == 1; }))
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
  TPeer peer_;
  std::optional<TLinkSync> sync_;
};

TEST_F(DISABLED_LinkInNamespace, APeerLostIsTold) {
  peer_.Quit();
  ASSERT_TRUE(Until(kFindBound, [&] { return sync_->PeerCount() == 0 && !song_.News.empty() &&
                                             song_.News.back() == "Ableton Link: no peers"; }));
}

TEST_F(DISABLED_LinkInNamespace, TempoChangesReachTheOtherSide) {
  // The song's tempo reaches the peer.
  const double songBpm = 15000.0 / 110;
  sync_->SongTempo(songBpm);
  EXPECT_TRUE(Until(kChangeBound, [&] { return std::abs(peer_.Number("tempo") - songBpm) < kTempoWire; }))
      << peer_.Ask("tempo");
  // A peer's tempo reaches the song.
  ASSERT_EQ(peer_.Ask("settempo 123.4"), "ok");
  ASSERT_TRUE(Until(kChangeBound, [&] { return !song_.Tempos.empty() && std::abs(song_.Tempos.back() - 123.4) < kTempoWire; }));
  // The song plays it on its whole-millisecond step and tells that back: the session keeps the
  // peer's tempo.
  sync_->SongTempo(15000.0 / 122);
  EXPECT_DOUBLE_EQ(sync_->SessionTempo(), song_.Tempos.back());
  // The song's own tempo coming back from the session is not told to it again.
  const std::size_t told = song_.Tempos.size();
  sync_->SongTempo(90);
  ASSERT_TRUE(Until(kChangeBound, [&] { return std::abs(peer_.Number("tempo") - 90) < kTempoWire; }));
  gui_.Pump();
  EXPECT_EQ(song_.Tempos.size(), told);
}

TEST_F(DISABLED_LinkInNamespace, PlayStartsInPhaseWithThePeerAndStopIsShared) {
  struct TCase {
    std::int64_t Step;  // where the program's Play plays from
    double Bpm;
  } cases[] = {{0, 120}, {3 * 16 + 5, 137.5}, {16, 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from step " << c.Step << " at " << c.Bpm);
    ASSERT_EQ(peer_.Ask("settempo " + std::to_string(c.Bpm)), "ok");
    ASSERT_TRUE(Until(kChangeBound, [&] { return std::abs(sync_->SessionTempo() - c.Bpm) < kTempoWire; }));
    const std::int64_t pressed = SteadyNowNs();
    const std::int64_t atNs = sync_->Play(c.Step);
    ASSERT_FALSE(song_.Starts.empty());
    EXPECT_EQ(song_.Starts.back().Step, c.Step);
    EXPECT_EQ(song_.Starts.back().AtNs, atNs);
    EXPECT_GE(atNs, pressed + TLinkSync::kStartLeadNs);
    EXPECT_LE(atNs, pressed + TLinkSync::kStartLeadNs + std::int64_t(4 * 60e9 / c.Bpm) + 1'000'000);
    // The step's place in its box is the peer's phase there, measured on the peer's own clock.
    EXPECT_LE(std::abs(peer_.PhaseErrorNs(atNs, StepPhase(c.Step), c.Bpm)), kPhaseToleranceNs);
    // Later steps keep to the session's timeline.
    EXPECT_LE(std::abs(peer_.PhaseErrorNs(sync_->StepTimeNs(c.Step + 7), StepPhase(c.Step + 7), c.Bpm)),
              kPhaseToleranceNs);
    EXPECT_TRUE(Until(kChangeBound, [&] { return peer_.Ask("playing") == "1"; }));
    sync_->Stop(false);
    EXPECT_TRUE(Until(kChangeBound, [&] { return peer_.Ask("playing") == "0"; }));
    gui_.Pump();
  }
  // Our own start and stop came back from the session without a second start or stop.
  EXPECT_EQ(song_.Starts.size(), std::size(cases));
  EXPECT_EQ(song_.Stops.size(), std::size(cases));
}

TEST_F(DISABLED_LinkInNamespace, APeersStartAndStopReachTheSongOnTheBoxBoundary) {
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
      ASSERT_TRUE(Until(kChangeBound, [&] { return peer_.Ask("playing") == "0"; }));
      gui_.Pump();
    }
    const std::size_t starts = song_.Starts.size(), stops = song_.Stops.size();
    ASSERT_EQ(peer_.Ask("play"), "ok");
    ASSERT_TRUE(Until(kChangeBound, [&] { return song_.Starts.size() == starts + 1; }));
    const auto start = song_.Starts.back();
    EXPECT_EQ(start.Step, c.Step);
    EXPECT_LE(std::abs(peer_.PhaseErrorNs(start.AtNs, StepPhase(c.Step), 120)), kPhaseToleranceNs);
    ASSERT_EQ(peer_.Ask("stop"), "ok");
    ASSERT_TRUE(Until(kChangeBound, [&] { return song_.Stops.size() == stops + 1; }));
    EXPECT_FALSE(song_.Stops.back());  // a peer's stop is a Stop: its next start plays from the top
  }
}

TEST_F(DISABLED_LinkInNamespace, ASongThatStartedByItselfStartsTheSession) {
  // The song started by its own Play: the session plays with it, and its steps' times follow it.
  const std::int64_t atNs = SteadyNowNs() + 100'000'000;
  sync_->SongStarted(0, atNs, true);
  EXPECT_TRUE(Until(kChangeBound, [&] { return peer_.Ask("playing") == "1"; }));
  EXPECT_LE(std::abs(double(sync_->StepTimeNs(0) - atNs)), 1000.0);
  sync_->SongStopped(false);
  EXPECT_TRUE(Until(kChangeBound, [&] { return peer_.Ask("playing") == "0"; }));
  gui_.Pump();
  EXPECT_TRUE(song_.Starts.empty());  // nothing came back to the song
  EXPECT_TRUE(song_.Stops.empty());
}

}  // namespace
}  // namespace qv
