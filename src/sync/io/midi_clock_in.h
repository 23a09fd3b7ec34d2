#pragma once
// MIDI clock in: a leader's clock on a MIDI input drives the song (sync/clock_follow.h). Each
// message is stamped as the input delivers it; the steps go straight to the step timer (they
// cannot wait for the window), the rest is posted to the GUI thread. A watch tells a clock that
// stopped; the input is opened on its thread.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sync/clock_follow.h"
#include "sync/sync_leader.h"

namespace qv {

class TMidiIn;

inline constexpr const char* kClockStoppedNews = "The MIDI clock stopped: the song holds until it comes again.";
inline constexpr const char* kClockInputMissing = "The MIDI clock input is not there: ";

using TLeaderStepNow = std::function<void(std::int64_t atNs)>;

// Threads: GUI (making, ending); MIDI input (the messages); its own watch
class TMidiClockIn : public ISongListener {
 public:
  // input: the input's name as the MIDI input list shows it.
  TMidiClockIn(const std::string& input, ISongFollower& song, TPostToGui post, TLeaderStepNow step);
  ~TMidiClockIn() override;
  TMidiClockIn(const TMidiClockIn&) = delete;
  TMidiClockIn& operator=(const TMidiClockIn&) = delete;

  // What a device delivered (the input's thread, or a test's).
  void Heard(std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::int64_t atNs);

  // The song's own news: nothing to do, the leader leads.
  void SongStarted(std::int64_t, std::int64_t, bool) override {}
  void SongStep(std::int64_t, std::int64_t) override {}
  void SongStopped(bool) override {}
  void SongTempo(double) override {}

 private:
  void Open(const std::string& input);  // the watch's thread, first
  void Do(const TFollow& f);
  void Post(const TFollow& f);
  void Watch();

  ISongFollower& song_;
  TPostToGui post_;
  TLeaderStepNow step_;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  std::mutex mutex_;
  TClockFollow follow_;  // under mutex_
  std::deque<TFollow> later_;  // under mutex_: a Stop placed later than it came, until its time
  bool quit_ = false;    // under mutex_
  std::condition_variable quitCv_;
  std::unique_ptr<TMidiIn> in_;  // the watch's thread's
  std::thread watch_;            // last: it uses the rest
};

}  // namespace qv
