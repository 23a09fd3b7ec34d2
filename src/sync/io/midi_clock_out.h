#pragma once
// MIDI clock out: Start, Stop, Continue with the Song Position Pointer, and six clocks a step
// while the song plays, placed from the song's own steps (sync/clock_plan.h). They go to an
// external MIDI output (from a thread of the clock's own that sleeps to each message's time,
// as the device takes no times) and to the program's JACK MIDI port `clock_out`, where each
// goes out at its frame.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "sync/clock_plan.h"
#include "sync/sync_leader.h"

namespace qv {

class IMWMIDIOut;
class TJackMidiPort;

inline constexpr const char* kClockOutPortName = "clock_out";
inline constexpr const char* kClockThreadName = "qv midi clock";  // as top and the kernel show it

// Threads: GUI (making, ending, the song's news), step timer (SongStep); its own thread sends to
// the device
class TMidiClockOut : public ISongListener {
 public:
  // device: an external output (none: the clock goes to JACK alone); jack: open `clock_out`.
  TMidiClockOut(std::shared_ptr<IMWMIDIOut> device, bool jack);
  ~TMidiClockOut() override;  // a playing song's clock ends with Stop
  TMidiClockOut(const TMidiClockOut&) = delete;
  TMidiClockOut& operator=(const TMidiClockOut&) = delete;

  void SongStarted(std::int64_t songStep, std::int64_t atNs, bool fromTop) override;
  void SongStep(std::int64_t songStep, std::int64_t atNs) override;
  void SongStopped(bool paused) override;
  void SongTempo(double bpm) override;

  TJackMidiPort* JackPort() const { return jack_.get(); }

 private:
  void Send(const TClockBatch& batch);
  void Run();

  std::mutex planMutex_;  // the news come from two threads
  TClockPlan plan_;
  std::int64_t stepNs_ = 0;
  std::shared_ptr<TJackMidiPort> jack_;
  std::shared_ptr<IMWMIDIOut> device_;
  std::mutex mutex_;
  std::condition_variable changed_;
  TClockQueue queue_;  // under mutex_: the device's
  bool quit_ = false;  // under mutex_
  std::thread thread_;
};

}  // namespace qv
