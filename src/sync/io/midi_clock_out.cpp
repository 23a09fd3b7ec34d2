#include "sync/io/midi_clock_out.h"

#include <pthread.h>

#include <chrono>

#include "midi/io/jack_midi.h"
#include "midi/midi_out.h"
#include "platform/steady_clock_ns.h"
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
  pthread_setname_np(pthread_self(), "qv midi clock");
  std::unique_lock lock(mutex_);
  for (;;) {
    if (quit_) return;
    if (queue_.Empty()) {
      changed_.wait(lock);
      continue;
    }
    const TClockMsg m = queue_.Front();
    const auto due = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(m.AtNs));
    if (std::chrono::steady_clock::now() < due) {
      changed_.wait_until(lock, due);  // a Stop may drop it meanwhile
      continue;
    }
    queue_.Pop();
    lock.unlock();
    try {
      device_->SendMessage(m.Bytes.data(), m.Length);
    } catch (const std::exception&) {
      // A device that fails drops the clock; the song plays on.
    }
    lock.lock();
  }
}

}  // namespace qv
