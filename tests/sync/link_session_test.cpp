// The song in a Link session beside a peer (LinkHut, and one of the test's own on Link's own
// clock: link_peers.h), inside a network namespace of the test's own with only loopback up, so that
// nothing they send leaves the machine. The outer test makes the namespace and runs the cases in
// a child of this binary there; where no namespace can be made it skips with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "child_test.h"
#include "link_peers.h"
#include "missing_resource.h"
#include "platform/steady_clock_ns.h"
#include "sync/io/link_sync.h"
#include "sync/link_beats.h"
#include "within.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using qvtest::IPeer;
using qvtest::TLinkHut;
using qvtest::TOwnPeer;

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
