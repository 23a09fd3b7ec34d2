/*
 * Passes the song's news out to the followers and a leader's wishes in to the transport. News goes
 * through Tell with mutex_ held, as the step timer brings some of it; the wishes go straight to
 * the transport without the lock. Each start, step and stop first records its place, from which
 * TakePlay has Link resume.
 */
#include "sync/io/sync_hub.h"

#include "midi/midi_out.h"
#include "sync/io/midi_clock_in.h"
#include "sync/io/midi_clock_out.h"
#include "sync/io/link_sync.h"
#include "sync/io/sync_followers.h"

namespace qv {

TSyncHub::TSyncHub(ISyncTransport& transport) : transport_(transport) {}

TSyncHub::~TSyncHub() {
  // Declared outside the locked block, so the followers end after mutex_ is released: a clock
  // follower's end joins its thread, and nobody should wait on the lock for that.
  std::vector<std::shared_ptr<ISongListener>> gone;
  std::shared_ptr<TLinkSync> link;
  {
    std::lock_guard lock(mutex_);
    gone.swap(followers_);
    link.swap(link_);
  }
}

void TSyncHub::Apply(const TSyncSettings& settings, const TSyncDevices& devices) {
  // With no followers the same choices run through again, so a first call with default settings
  // still reaches LeaderSteps. A change of Post, StepNow or Bpm alone rebuilds nothing.
  if (settings == settings_ && devices.ClockDevice == devices_.ClockDevice && devices.Jack == devices_.Jack &&
      Followers() > 0)
    return;
  settings_ = settings;  // before the followers: a leader's first news may come at once
  std::vector<std::shared_ptr<ISongListener>> made;
  if (settings.ClockOut && (devices.ClockDevice || devices.Jack))
    made.push_back(std::make_shared<TMidiClockOut>(devices.ClockDevice, devices.Jack));
  if (settings.Leader == ESyncLeader::MidiClock)
    made.push_back(std::make_shared<TMidiClockIn>(settings.ClockInput, *this, devices.Post, devices.StepNow));
  TLeaderFollowers leaders = MakeLeaderFollowers(settings, *this, devices.Post, devices.Bpm);
  for (auto& follower : leaders.All) made.push_back(std::move(follower));
  std::vector<std::shared_ptr<ISongListener>> gone;
  {
    std::lock_guard lock(mutex_);
    gone.swap(followers_);
    followers_ = std::move(made);
    link_ = std::move(leaders.Link);
  }
  gone.clear();  // outside the lock: a clock out sends its Stop as it ends
  devices_ = devices;
  transport_.LeaderSteps(settings.Leader == ESyncLeader::MidiClock);
}

std::size_t TSyncHub::Followers() const {
  std::lock_guard lock(mutex_);
  return followers_.size();
}

void TSyncHub::AddFollower(std::shared_ptr<ISongListener> follower) {
  std::lock_guard lock(mutex_);
  followers_.push_back(std::move(follower));
}

template <class F>
void TSyncHub::Tell(F&& f) {
  // Held through the calls, so Apply cannot end a follower in the middle of one. The mutex is not
  // recursive: a follower must not call back into a hub method that locks it.
  std::lock_guard lock(mutex_);
  for (const auto& follower : followers_) f(*follower);
}

bool TSyncHub::TakePlay() {
  std::shared_ptr<TLinkSync> link;
  std::int64_t from = 0;
  {
    std::lock_guard lock(mutex_);
    // Copied so that Play runs without the lock while the copy keeps Link alive.
    link = link_;
    from = resumeStep_;
  }
  if (!link || transport_.Playing()) return false;
  link->Play(from);
  return true;
}

std::size_t TSyncHub::LinkPeers() const {
  std::lock_guard lock(mutex_);
  return link_ ? link_->PeerCount() : 0;
}

void TSyncHub::SongStarted(std::int64_t songStep, std::int64_t atNs, bool fromTop) {
  {
    std::lock_guard lock(mutex_);
    // Step songStep has not sounded yet: started at 32 and paused before any step, the song
    // resumes at 32; paused after step 35, at 36.
    lastStep_ = songStep - 1;
  }
  Tell([&](ISongListener& l) { l.SongStarted(songStep, atNs, fromTop); });
}

void TSyncHub::SongStep(std::int64_t songStep, std::int64_t atNs) {
  {
    std::lock_guard lock(mutex_);
    lastStep_ = songStep;
  }
  Tell([&](ISongListener& l) { l.SongStep(songStep, atNs); });
}

void TSyncHub::SongStopped(bool paused) {
  {
    std::lock_guard lock(mutex_);
    resumeStep_ = paused ? lastStep_ + 1 : 0;
  }
  Tell([&](ISongListener& l) { l.SongStopped(paused); });
}

void TSyncHub::SongTempo(double bpm) {
  Tell([&](ISongListener& l) { l.SongTempo(bpm); });
}

void TSyncHub::LeaderStart(std::int64_t songStep, std::int64_t atNs) {
  if (transport_.Playing()) return;
  // From the top after a Stop; elsewhere the song moves there first (a Continue, a locate). A
  // leader whose clock gives the steps plays its first step on its first clock: placed there.
  if (songStep != 0 || transport_.Paused() || settings_.Leader == ESyncLeader::MidiClock) transport_.Locate(songStep);
  transport_.Play();
  // Only after Play, and only when the leader gave a time: this places the first step there.
  if (atNs > 0) transport_.Step(atNs);
}

void TSyncHub::LeaderStop(bool keepPlace) {
  if (keepPlace)
    transport_.Pause();
  else
    transport_.Stop();
}

void TSyncHub::LeaderLocate(std::int64_t songStep) { transport_.Locate(songStep); }

void TSyncHub::LeaderTempo(double bpm) { transport_.FollowTempo(bpm); }

void TSyncHub::LeaderStep(std::int64_t atNs) { transport_.Step(atNs); }

void TSyncHub::LeaderNews(const std::string& text) { transport_.ShowNews(text); }

}  // namespace qv
