#pragma once
// The song in an Ableton Link session: it shares the song's tempo and follows a peer's, starts on
// the session's box boundaries in phase with the peers, and shares start and stop. A box is one
// quantum of four beats; a song step sounds where the session's phase is its place in its box.
//
// Link runs on the steady clock itself (BasicLink with a clock of ours, SteadyNowNs in
// microseconds), so a session time is a steady time with no offset to keep.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "sync/sync_leader.h"

namespace qv {

class TLinkSession;

// Threads: GUI (making, ending, Play, Stop), GUI and step timer (the ISongListener calls), any
// (PeerCount, SessionTempo, SessionPlaying, StepTimeNs); the follower's calls are made on the GUI
// thread, Link's own thread posts them there
class TLinkSync final : public ISongListener {
 public:
  // How far ahead of now a start is placed at the earliest, so that the engine can place the
  // first step at its frame.
  static constexpr std::int64_t kStartLeadNs = 50'000'000;

  // How long after it is made it joins the session: a Link enabled at once sometimes takes the
  // session it meets to its own tempo (Link 3.0), where joining must leave the session's tempo.
  static constexpr std::chrono::milliseconds kJoinAfter{1000};

  // Joins the session (with start and stop sync) at the song's tempo, kJoinAfter from now; alone
  // until then.
  TLinkSync(ISongFollower& song, TPostToGui postToGui, double bpm);
  // Leaves the session; nothing posted runs after it.
  ~TLinkSync() override;
  TLinkSync(const TLinkSync&) = delete;
  TLinkSync& operator=(const TLinkSync&) = delete;

  std::size_t PeerCount() const;
  double SessionTempo() const;
  bool SessionPlaying() const;

  // The program's Play while Link leads: the song plays from songStep where the session's phase
  // is that step's place in its box (the next box boundary for a box's first step), at the
  // earliest kStartLeadNs from now, and the session starts there. Tells the song LeaderStart and
  // returns the steady time of its first step.
  std::int64_t Play(std::int64_t songStep);
  // The program's Stop (keepPlace false) or Pause while Link leads: the session stops too.
  void Stop(bool keepPlace);
  // Where songStep of the song that plays falls on the session's timeline (steady ns): the hub
  // may give the song its steps by it.
  std::int64_t StepTimeNs(std::int64_t songStep) const;

  // ISongListener
  void SongStarted(std::int64_t songStep, std::int64_t atNs, bool fromTop) override;
  void SongStep(std::int64_t songStep, std::int64_t atNs) override;
  void SongStopped(bool paused) override;
  void SongTempo(double bpm) override;

 private:
  struct TAlive;
  // Posts fn to the GUI thread; it does not run once this object has gone.
  void Post(std::function<void(TLinkSync&)> fn);
  void OnPeers(std::size_t peers);
  void OnSessionTempo(double bpm);
  void OnSessionPlaying(bool playing);
  // Stops the session; under mutex_.
  void StopSession();

  ISongFollower& song_;
  TPostToGui post_;
  std::shared_ptr<TAlive> alive_;
  mutable std::mutex mutex_;      // the fields below
  bool playing_ = false;          // the song plays in the session
  double originBeat_ = 0;         // the session's beat of the song's step 0
  std::int64_t lastStep_ = -1;    // the last step sounded
  std::int64_t resumeStep_ = 0;   // where a peer's start plays from
  double songTempo_ = 0;          // the tempo the song plays, as last heard or told
  std::unique_ptr<TLinkSession> link_;  // ended first, so no callback outlives the rest
  std::mutex joinMutex_;
  std::condition_variable joinWake_;
  bool ending_ = false;  // under joinMutex_
  std::thread joiner_;   // waits kJoinAfter, then enables the session
};

}  // namespace qv
