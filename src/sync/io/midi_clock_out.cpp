#include "sync/io/midi_clock_out.h"

#include <pthread.h>

#include <chrono>

#include "midi/io/jack_midi.h"
#include "midi/midi_out.h"
#include "platform/steady_clock_ns.h"
#include "platform/thread_priority.h"
#include "sync/midi_clock.h"

namespace qv {

TMidiClockOut::TMidiClockOut(std::shared_ptr<IMWMIDIOut> device, bool jack) : device_(std::move(device)) {
  if (jack) jack_ = TJackMidiPort::OpenTimed(kClockOutPortName);
  if (device_) thread_ = std::thread([this] { Run(); });
}

TMidiClockOut::~TMidiClockOut() {
  SongStopped(false);
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (jack_) jack_->Close(std::chrono::milliseconds(250));  // the Stop goes out first
}

void TMidiClockOut::Send(const TClockBatch& batch) {
  if (batch.Count == 0) return;
  if (jack_)
    for (std::size_t i = 0; i < batch.Count; ++i) jack_->SendTimed(batch.Msgs[i]);
  if (!device_) return;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < batch.Count; ++i) queue_.Push(batch.Msgs[i]);
  }
  changed_.notify_all();
}

void TMidiClockOut::SongStarted(std::int64_t songStep, std::int64_t atNs, bool fromTop) {
  std::lock_guard lock(planMutex_);
  Send(plan_.Started(songStep, atNs, fromTop, stepNs_));
}

void TMidiClockOut::SongStep(std::int64_t, std::int64_t atNs) {
  std::lock_guard lock(planMutex_);
  Send(plan_.Step(atNs));
}

void TMidiClockOut::SongStopped(bool) {
  std::lock_guard lock(planMutex_);
  Send(plan_.Stopped(SteadyNowNs()));
}

void TMidiClockOut::SongTempo(double bpm) {
  std::lock_guard lock(planMutex_);
  stepNs_ = StepNsOfBpm(bpm);
  plan_.Tempo(stepNs_);
}

void TMidiClockOut::Run() {
  // As the step timer: the clocks need to be on time to a fraction of a millisecond.
  RaiseThreadPriority(kStepTimerPriority);
  pthread_setname_np(pthread_self(), kClockThreadName);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (quit_) return;
    if (queue_.Empty()) {
      changed_.wait(lock);
      continue;
    }
    const TClockMsg m = queue_.Front();
    // Waits on the condition (a Stop may drop the message) until the last stretch, which is slept.
    constexpr std::int64_t kFinalStretchNs = 1'000'000;
    if (SteadyNowNs() < m.AtNs - kFinalStretchNs) {
      changed_.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(m.AtNs - kFinalStretchNs)));
      continue;
    }
    queue_.Pop();
    lock.unlock();
    SleepUntilNs(m.AtNs);
    try {
      device_->SendMessage(m.Bytes.data(), m.Length);
    } catch (const std::exception&) {
      // A device that fails drops the clock; the song plays on.
    }
    lock.lock();
  }
}

}  // namespace qv
