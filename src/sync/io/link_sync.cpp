#include "sync/io/link_sync.h"

#include <ableton/Link.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/steady_clock_ns.h"
#include "sync/link_beats.h"

namespace qv {

namespace {

// Link's clock is the program's steady clock (CLOCK_MONOTONIC), read in microseconds. Link's own
// Linux clock is CLOCK_MONOTONIC_RAW, which runs apart from it by the system's rate corrections;
// the peers' clocks are matched over the network whatever each of them reads.
struct TSteadyLinkClock {
  std::chrono::microseconds micros() const { return std::chrono::microseconds(LinkMicros(SteadyNowNs())); }
};

std::chrono::microseconds Us(std::int64_t ns) { return std::chrono::microseconds(LinkMicros(ns)); }
std::int64_t Ns(std::chrono::microseconds us) { return LinkNs(us.count()); }
std::chrono::microseconds EarliestStart() { return Us(SteadyNowNs() + TLinkSync::kStartLeadNs); }

}  // namespace

class TLinkSession : public ableton::BasicLink<TSteadyLinkClock> {
 public:
  using BasicLink::BasicLink;
};

struct TLinkSync::TAlive {
  std::atomic<bool> Alive{true};
  TLinkSync* Self = nullptr;
};

TLinkSync::TLinkSync(ISongFollower& song, TPostToGui postToGui, double bpm)
    : song_(song), post_(std::move(postToGui)), alive_(std::make_shared<TAlive>()), songTempo_(bpm) {
  alive_->Self = this;
  link_ = std::make_unique<TLinkSession>(bpm);
  link_->setNumPeersCallback([this](std::size_t peers) { Post([peers](TLinkSync& s) { s.OnPeers(peers); }); });
  link_->setTempoCallback([this](double tempo) { Post([tempo](TLinkSync& s) { s.OnSessionTempo(tempo); }); });
  link_->setStartStopCallback([this](bool playing) { Post([playing](TLinkSync& s) { s.OnSessionPlaying(playing); }); });
  link_->enableStartStopSync(true);
  joiner_ = std::thread([this] {
    std::unique_lock lock(joinMutex_);
    if (!joinWake_.wait_for(lock, kJoinAfter, [this] { return ending_; })) link_->enable(true);
  });
}

TLinkSync::~TLinkSync() {
  {
    std::lock_guard lock(joinMutex_);
    ending_ = true;
  }
  joinWake_.notify_all();
  joiner_.join();
  link_.reset();  // joins Link's thread: its last callbacks post while post_ still stands
  alive_->Alive = false;
}

void TLinkSync::Post(std::function<void(TLinkSync&)> fn) {
  post_([alive = alive_, fn = std::move(fn)] {
    if (alive->Alive) fn(*alive->Self);
  });
}

std::size_t TLinkSync::PeerCount() const { return link_->numPeers(); }

double TLinkSync::SessionTempo() const { return link_->captureAppSessionState().tempo(); }

bool TLinkSync::SessionPlaying() const { return link_->captureAppSessionState().isPlaying(); }

std::int64_t TLinkSync::StepTimeNs(std::int64_t songStep) const {
  std::lock_guard lock(mutex_);
  return Ns(link_->captureAppSessionState().timeAtBeat(originBeat_ + StepBeat(songStep), kLinkQuantum));
}

std::int64_t TLinkSync::Play(std::int64_t songStep) {
  std::int64_t atNs = 0;
  {
    std::lock_guard lock(mutex_);
    auto state = link_->captureAppSessionState();
    const double beat = StepBeat(songStep);
    // Alone the session's beats move to the song; with peers the start moves to their phase.
    state.setIsPlayingAndRequestBeatAtTime(true, EarliestStart(), beat, kLinkQuantum);
    const auto start = state.timeAtBeat(beat, kLinkQuantum);
    state.setIsPlaying(true, start);  // peers that start at the session's start start there too
    link_->commitAppSessionState(state);
    playing_ = true;
    originBeat_ = 0;
    lastStep_ = songStep - 1;
    atNs = Ns(start);
  }
  song_.LeaderStart(songStep, atNs);
  return atNs;
}

void TLinkSync::Stop(bool keepPlace) {
  {
    std::lock_guard lock(mutex_);
    if (playing_) StopSession();
    playing_ = false;
    resumeStep_ = keepPlace ? lastStep_ + 1 : 0;
  }
  song_.LeaderStop(keepPlace);
}

void TLinkSync::StopSession() {
  auto state = link_->captureAppSessionState();
  state.setIsPlaying(false, Us(SteadyNowNs()));
  link_->commitAppSessionState(state);
}

void TLinkSync::SongStarted(std::int64_t songStep, std::int64_t atNs, bool /*fromTop*/) {
  std::lock_guard lock(mutex_);
  if (playing_) return;  // started by Play or a peer: the session knows
  // A song that started by itself: the session starts with it, in phase while it is alone.
  auto state = link_->captureAppSessionState();
  state.requestBeatAtTime(StepBeat(songStep), Us(atNs), kLinkQuantum);
  state.setIsPlaying(true, Us(atNs));
  link_->commitAppSessionState(state);
  playing_ = true;
  originBeat_ = state.beatAtTime(Us(atNs), kLinkQuantum) - StepBeat(songStep);
  lastStep_ = songStep - 1;
}

void TLinkSync::SongStep(std::int64_t songStep, std::int64_t /*atNs*/) {
  std::lock_guard lock(mutex_);
  lastStep_ = songStep;
}

void TLinkSync::SongStopped(bool paused) {
  std::lock_guard lock(mutex_);
  if (!playing_) return;
  StopSession();
  playing_ = false;
  resumeStep_ = paused ? lastStep_ + 1 : 0;
}

void TLinkSync::SongTempo(double bpm) {
  std::lock_guard lock(mutex_);
  songTempo_ = bpm;
  auto state = link_->captureAppSessionState();
  // The song's whole-millisecond step of a peer's tempo is no change of the session's.
  if (SameSongTempo(bpm, state.tempo())) return;
  state.setTempo(bpm, Us(SteadyNowNs()));
  link_->commitAppSessionState(state);
}

void TLinkSync::OnPeers(std::size_t peers) { song_.LeaderNews(LinkPeersNews(peers)); }

void TLinkSync::OnSessionTempo(double bpm) {
  {
    std::lock_guard lock(mutex_);
    if (std::abs(bpm - songTempo_) < 1e-9) return;  // the song's own tempo come back
    songTempo_ = bpm;
  }
  song_.LeaderTempo(bpm);
}

void TLinkSync::OnSessionPlaying(bool playing) {
  std::int64_t step = 0, atNs = 0;
  {
    std::lock_guard lock(mutex_);
    const auto state = link_->captureAppSessionState();
    if (playing_ == playing || state.isPlaying() != playing) return;  // ours, or already undone
    playing_ = playing;
    if (!playing) {
      resumeStep_ = 0;
    } else {
      // A peer started: the song joins at its step's next place in the box, in phase.
      step = resumeStep_;
      const auto earliest = std::max(state.timeForIsPlaying(), EarliestStart());
      const double beat = NextBeatAtPhase(state.beatAtTime(earliest, kLinkQuantum), StepPhase(step));
      originBeat_ = beat - StepBeat(step);
      lastStep_ = step - 1;
      atNs = Ns(state.timeAtBeat(beat, kLinkQuantum));
    }
  }
  if (playing) {
    song_.LeaderStart(step, atNs);
  } else {
    song_.LeaderStop(false);
  }
}

}  // namespace qv
