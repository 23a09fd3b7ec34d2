#pragma once
// The song's side of sync: made by the window from the sync choices, it tells the song's news to
// every follower (MIDI clock out, the JACK transport, Link), and as the song's follower of a
// leader outside the program it plays, stops, moves and retimes the song through the transport.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sync/sync_leader.h"

namespace qv {

class IMWMIDIOut;
class TLinkSync;

// What the hub asks of the window's transport.
// Threads: GUI
class ISyncTransport {
 public:
  virtual ~ISyncTransport() = default;
  virtual void Play() = 0;   // SpBtnPlayClick
  virtual void Pause() = 0;  // SpBtnPauseClick
  virtual void Stop() = 0;   // SpBtnStopClick
  virtual bool Playing() const = 0;
  virtual bool Paused() const = 0;
  virtual void Locate(std::int64_t songStep) = 0;  // the next step plays there
  virtual void FollowTempo(double bpm) = 0;        // the tempo controls, no edit of the song
  virtual void LeaderSteps(bool on) = 0;           // the step timer gives way to LeaderStep
  virtual void Step(std::int64_t atNs) = 0;
  virtual void ShowNews(const std::string& text) = 0;  // the status line
};

// The devices the choices use, as the window has them when they apply.
struct TSyncDevices {
  std::shared_ptr<IMWMIDIOut> ClockDevice;  // an external MIDI output; none: JACK alone
  bool Jack = false;                        // a JACK server runs: `clock_out` is made
  // How a leader's news reach the GUI thread (MIDI clock, JACK transport, Link); a MIDI clock
  // leader's steps reach the step timer at once.
  TPostToGui Post;
  std::function<void(std::int64_t atNs)> StepNow;
  double Bpm = 90;  // the song's tempo when the choices apply: the JACK timebase and Link start with it
};

// Threads: GUI; the ISongListener calls also on the step timer
class TSyncHub : public ISongListener, public ISongFollower {
 public:
  explicit TSyncHub(ISyncTransport& transport);
  ~TSyncHub() override;

  // The followers made anew for the choices (nothing when they are as before and the devices
  // too); "Quintavel" with nothing ticked makes none.
  void Apply(const TSyncSettings& settings, const TSyncDevices& devices);
  const TSyncSettings& Settings() const { return settings_; }
  std::size_t Followers() const;
  // A follower of the tests' or another part's own.
  void AddFollower(std::shared_ptr<ISongListener> follower);
  // The user's Play, asked first: while Link leads the song starts on the session's timeline
  // (its first step where the session's phase is that step's place in its box) and this returns
  // true; the song's start then comes back as LeaderStart.
  bool TakePlay();
  // Link's peers while it leads (0 otherwise).
  std::size_t LinkPeers() const;

  // ISongListener: told to every follower in the order they were made.
  void SongStarted(std::int64_t songStep, std::int64_t atNs, bool fromTop) override;
  void SongStep(std::int64_t songStep, std::int64_t atNs) override;
  void SongStopped(bool paused) override;
  void SongTempo(double bpm) override;

  // ISongFollower: the leader's wishes through the transport.
  void LeaderStart(std::int64_t songStep, std::int64_t atNs) override;
  void LeaderStop(bool keepPlace) override;
  void LeaderLocate(std::int64_t songStep) override;
  void LeaderTempo(double bpm) override;
  void LeaderStep(std::int64_t atNs) override;
  void LeaderNews(const std::string& text) override;

 private:
  template <class F>
  void Tell(F&& f);

  ISyncTransport& transport_;
  TSyncSettings settings_;
  TSyncDevices devices_;
  mutable std::mutex mutex_;  // the followers, against the step timer's news
  std::vector<std::shared_ptr<ISongListener>> followers_;
  std::shared_ptr<TLinkSync> link_;
  // GUI thread and step timer, under mutex_: where a Play after a Pause goes on.
  std::int64_t lastStep_ = -1;
  std::int64_t resumeStep_ = 0;
};

}  // namespace qv
