#pragma once
// A periodic timer whose handler runs on a timer thread, not the GUI thread.
//
// Several timers may share one TTimerService: their handlers then run one after another, never
// two at once (a strum tick never lands in the middle of a step). The service's threads sleep
// to absolute deadlines on the monotonic clock, so ticks do not drift however long a handler
// runs.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "song/song_lock.h"

namespace qv {

struct TTimeCaps {
  std::uint32_t wPeriodMin = 0;  // shortest period in ms the service supports
  std::uint32_t wPeriodMax = 0;  // longest period in ms
};

class TMultimediaTimer;

// Threads: GUI (making and ending it); its own wakers run the handlers (step timer)
class TTimerService {
 public:
  TTimerService();
  ~TTimerService();  // joins the threads; timers must be gone or disabled
  TTimerService(const TTimerService&) = delete;
  TTimerService& operator=(const TTimerService&) = delete;

  // Two threads wait for every deadline and the first one awake runs the tick: a processor
  // that wakes late (held up by an interrupt, or a virtual machine's processor that its host
  // has not given back) then delays no tick while the other is on time.
  static constexpr int kWakers = 2;
  static constexpr const char* kThreadName = "qv step timer";  // as top and the kernel show it

  bool OnServiceThread() const;

 private:
  friend class TMultimediaTimer;
  struct TEvent {
    TMultimediaTimer* timer;
    int id;
    std::int64_t period_ns;
    std::int64_t deadline_ns;  // CLOCK_MONOTONIC
  };

  void Run();
  // Called with mutex_ held.
  void AddEvent(TMultimediaTimer* timer, int id, std::int64_t period_ns, std::int64_t first_ns);
  void RemoveEvent(TMultimediaTimer* timer, std::unique_lock<TPriorityMutex>& lock);
  TEvent* FindEvent(int id);

  // The window's thread takes it to change a timer (a tempo change); lending the timer thread's
  // priority to it keeps a tick from waiting behind that thread when it is preempted.
  TPriorityMutex mutex_;
  std::condition_variable_any changed_;
  std::vector<TEvent> events_;
  TMultimediaTimer* running_ = nullptr;  // whose handler runs now
  bool quit_ = false;
  int next_id_ = 1;
  std::array<std::thread, kWakers> threads_;
  std::array<std::thread::id, kWakers> thread_ids_;
};

// Threads: GUI (Interval, Resolution, Enabled, Tag, OnTimer); OnTimer runs on step timer
class TMultimediaTimer {
 public:
  using TNotifyEvent = std::function<void(TMultimediaTimer& sender)>;

  // Without a service the timer gets a thread of its own.
  explicit TMultimediaTimer(std::shared_ptr<TTimerService> service = nullptr);
  // Disables (waiting for a running handler), then drops the service; inside its own handler
  // the service is dropped on a thread of the process's (ProcessThreads), which joins its threads.
  ~TMultimediaTimer();
  TMultimediaTimer(const TMultimediaTimer&) = delete;
  TMultimediaTimer& operator=(const TMultimediaTimer&) = delete;

  bool Enabled() const;
  // True starts the periodic event (the first tick one Interval later); true on a running
  // timer changes nothing. False stops it and, unless called from a handler on the timer
  // thread, returns only after a running handler of this timer has returned: no tick of it
  // runs afterwards.
  void SetEnabled(bool value);
  // Disables as SetEnabled(false) does and returns how long the next tick was still due (ns,
  // 0 when disabled already): a later EnableAfter of that much goes on in the same phase.
  std::int64_t Hold();
  // Enables with the first tick firstNs from now (then one Interval apart); a running timer
  // changes nothing.
  void EnableAfter(std::int64_t firstNs);
  // The same with the first tick due at dueNs (CLOCK_MONOTONIC; at once when that has passed).
  void EnableAt(std::int64_t dueNs);
  // When the tick whose handler runs now was due (CLOCK_MONOTONIC ns): read in the handler.
  std::int64_t TickDueNs() const { return tickDueNs_.load(); }
  // When the next tick is due (CLOCK_MONOTONIC ns), 0 while disabled.
  std::int64_t NextDueNs() const;

  std::uint16_t Interval() const;
  // A new value restarts a running timer: its next tick comes one new interval later.
  void SetInterval(std::uint16_t value);
  std::uint16_t Resolution() const;
  void SetResolution(std::uint16_t value);

  int Tag() const { return tag_.load(); }
  void SetTag(int value) { tag_.store(value); }

  // Set it while the timer is disabled.
  void SetOnTimer(TNotifyEvent handler);

  int TimerID() const;  // 0 while no periodic event runs
  static TTimeCaps TimerCaps();

 private:
  friend class TTimerService;
  void StartTimer(std::unique_lock<TPriorityMutex>& lock, std::int64_t firstNs = -1);
  // A running timer starts again with the new interval or resolution.
  void Retime(std::uint16_t& setting, std::uint16_t value);
  void StopTimer(std::unique_lock<TPriorityMutex>& lock);

  std::shared_ptr<TTimerService> service_;
  // Guarded by service_->mutex_.
  int fTimerID = 0;
  bool fEnabled = false;
  std::uint16_t fInterval = 1000;
  std::uint16_t fResolution = 100;
  TNotifyEvent fOnTimer;
  std::atomic<int> tag_{0};
  std::atomic<std::int64_t> tickDueNs_{0};
};

}  // namespace qv
