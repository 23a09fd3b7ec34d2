#pragma once
// MIDI clock in: a leader's clock on a MIDI input drives the song (sync/clock_follow.h). Each
// message is stamped where its sender placed it (a JACK sender's frame) or as the input delivers
// it, and goes into a ring (sync/clock_ring.h) that the input's thread neither waits on nor
// allocates for; the clock in's own thread reads it, gives the steps straight to the step timer
// (they cannot wait for the window) and posts the rest to the GUI thread. The same thread opens
// the input and tells a clock that stopped.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>

#include "sync/clock_follow.h"
#include "sync/clock_ring.h"
#include "sync/sync_leader.h"

namespace qv {

class TMidiIn;
class TJackMidiPort;

inline constexpr const char* kClockStoppedNews = "The MIDI clock stopped: the song holds until it comes again.";
inline constexpr const char* kClockInputMissing = "The MIDI clock input is not there: ";

using TLeaderStepNow = std::function<void(std::int64_t atNs)>;

// Threads: GUI (making, ending); one MIDI input at a time (Heard); its own (the rest)
class TMidiClockIn : public ISongListener {
 public:
  // input: the input's name as the MIDI input list shows it.
  TMidiClockIn(const std::string& input, ISongFollower& song, TPostToGui post, TLeaderStepNow step);
  ~TMidiClockIn() override;
  TMidiClockIn(const TMidiClockIn&) = delete;
  TMidiClockIn& operator=(const TMidiClockIn&) = delete;

  // What a device delivered, placed at atNs (the input's thread, or a test's): never waits,
  // never allocates.
  void Heard(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::int64_t atNs);
  // Messages that found the ring full since it was made.
  std::uint64_t Dropped() const { return dropped_.load(); }

  // The song's own news: nothing to do, the leader leads.
  void SongStarted(std::int64_t, std::int64_t, bool) override {}
  void SongStep(std::int64_t, std::int64_t) override {}
  void SongStopped(bool) override {}
  void SongTempo(double) override {}

 private:
  void Open(const std::string& input);  // the own thread's, first
  void Take(const TClockHeard& m);
  void Do(const TFollow& f);
  void Post(const TFollow& f);
  void Watch();

  ISongFollower& song_;
  TPostToGui post_;
  TLeaderStepNow step_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  TClockRing ring_;
  std::counting_semaphore<> wake_{0};  // a message in the ring, or the end
  std::atomic<bool> quit_{false};
  std::atomic<std::uint64_t> dropped_{0};
  // The own thread's:
  TClockFollow follow_;
  std::deque<TFollow> later_;  // a Stop placed later than it came, until its time
  std::unique_ptr<TMidiIn> in_;
  std::shared_ptr<TJackMidiPort> jack_;
  std::thread watch_;  // last: it uses the rest
};

}  // namespace qv
