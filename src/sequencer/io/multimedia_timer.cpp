#include "sequencer/io/multimedia_timer.h"

#include "platform/steady_clock_ns.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "platform/thread_group.h"
#include "platform/thread_priority.h"

namespace qv {
namespace {

constexpr std::int64_t kNsPerMs = 1000000;
// The last stretch before a deadline is slept with clock_nanosleep; before that the thread waits
// on the condition variable so that enabling or restarting a timer can wake it.
constexpr std::int64_t kFinalStretchNs = 1 * kNsPerMs;

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}


}  // namespace

TTimerService::TTimerService() {
  for (int k = 0; k < kWakers; ++k) {
    threads_[k] = std::thread([this] { Run(); });
    thread_ids_[k] = threads_[k].get_id();
  }
}

TTimerService::~TTimerService() {
  {
    std::lock_guard<TPriorityMutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) {
    if (t.get_id() == std::this_thread::get_id()) {
      // A holder other than a timer let it go inside a handler: a thread of the process's own
      // joins this one once it has ended.
      ProcessThreads().Run([own = std::make_shared<std::thread>(std::move(t))] { own->join(); });
    } else {
      t.join();
    }
  }
}

bool TTimerService::OnServiceThread() const {
  const std::thread::id self = std::this_thread::get_id();
  for (const std::thread::id& id : thread_ids_)
    if (id == self) return true;
  return false;
}

TTimerService::TEvent* TTimerService::FindEvent(int id) {
  for (TEvent& e : events_)
    if (e.id == id) return &e;
  return nullptr;
}

void TTimerService::AddEvent(TMultimediaTimer* timer, int id, std::int64_t period_ns, std::int64_t first_ns) {
  events_.push_back(TEvent{timer, id, period_ns, NowNs() + first_ns});
  changed_.notify_all();
}

void TTimerService::RemoveEvent(TMultimediaTimer* timer, std::unique_lock<TPriorityMutex>& lock) {
  std::erase_if(events_, [timer](const TEvent& e) { return e.timer == timer; });
  changed_.notify_all();
  if (!OnServiceThread()) changed_.wait(lock, [&] { return running_ != timer; });
}

void TTimerService::Run() {
  // A modest real-time priority keeps ticks on time on a busy machine.
  RaiseThreadPriority(kStepTimerPriority);
  pthread_setname_np(pthread_self(), kThreadName);
  std::unique_lock<TPriorityMutex> lock(mutex_);
  while (!quit_) {
    if (events_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const TEvent* next = &events_.front();
    for (const TEvent& e : events_)
      if (e.deadline_ns < next->deadline_ns) next = &e;
    const int id = next->id;
    const std::int64_t deadline = next->deadline_ns;
    if (NowNs() < deadline - kFinalStretchNs) {
      const auto wake =
          std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline - kFinalStretchNs));
      changed_.wait_until(lock, wake);
      continue;  // something may have changed: choose again
    }
    lock.unlock();
    SleepUntilNs(deadline);
    lock.lock();
    TEvent* e = FindEvent(id);
    // Stopped or restarted while we slept, or the other thread woke first and took the tick.
    if (e == nullptr || e->deadline_ns != deadline || quit_) continue;
    if (running_ != nullptr) {
      // A handler runs on the other thread: this tick comes after it, on whichever thread.
      changed_.wait(lock, [this] { return running_ == nullptr || quit_; });
      continue;
    }
    // Next deadline on the grid of the first one: no drift. After a stall of more than a
    // period the missed ticks are dropped instead of fired in a burst.
    e->deadline_ns += e->period_ns;
    const std::int64_t now = NowNs();
    if (e->deadline_ns <= now - e->period_ns) {
      const std::int64_t behind = (now - e->deadline_ns) / e->period_ns + 1;
      e->deadline_ns += behind * e->period_ns;
    }
    TMultimediaTimer* timer = e->timer;
    timer->tickDueNs_.store(deadline);
    running_ = timer;
    lock.unlock();
    try {
      if (timer->fOnTimer) timer->fOnTimer(*timer);
    } catch (...) {
      // A handler must not end the timer thread; it reports its own errors.
    }
    lock.lock();
    running_ = nullptr;
    changed_.notify_all();
  }
}

TMultimediaTimer::TMultimediaTimer(std::shared_ptr<TTimerService> service)
    : service_(service ? std::move(service) : std::make_shared<TTimerService>()) {}

TMultimediaTimer::~TMultimediaTimer() {
  SetEnabled(false);
  {
    std::unique_lock<TPriorityMutex> lock(service_->mutex_);
    if (!service_->OnServiceThread()) {
      service_->changed_.wait(lock, [&] { return service_->running_ != this; });
      return;
    }
  }
  // Gone inside its own handler: the service, should this be its last timer, ends on a thread
  // of the process's, which joins its threads once the handler has returned.
  ProcessThreads().Run([service = std::move(service_)] {});
}

TTimeCaps TMultimediaTimer::TimerCaps() { return TTimeCaps{1, 1000000}; }

bool TMultimediaTimer::Enabled() const {
  std::lock_guard<TPriorityMutex> lock(service_->mutex_);
  return fEnabled;
}

std::uint16_t TMultimediaTimer::Interval() const {
  std::lock_guard<TPriorityMutex> lock(service_->mutex_);
  return fInterval;
}

std::uint16_t TMultimediaTimer::Resolution() const {
  std::lock_guard<TPriorityMutex> lock(service_->mutex_);
  return fResolution;
}

int TMultimediaTimer::TimerID() const {
  std::lock_guard<TPriorityMutex> lock(service_->mutex_);
  return fTimerID;
}

void TMultimediaTimer::SetOnTimer(TNotifyEvent handler) {
  std::unique_lock<TPriorityMutex> lock(service_->mutex_);
  if (!service_->OnServiceThread()) service_->changed_.wait(lock, [&] { return service_->running_ != this; });
  fOnTimer = std::move(handler);
}

void TMultimediaTimer::SetEnabled(bool value) {
  std::unique_lock<TPriorityMutex> lock(service_->mutex_);
  if (value == fEnabled) return;
  fEnabled = value;
  if (value)
    StartTimer(lock);
  else
    StopTimer(lock);
}

std::int64_t TMultimediaTimer::Hold() {
  std::unique_lock<TPriorityMutex> lock(service_->mutex_);
  if (!fEnabled) return 0;
  std::int64_t due = 0;
  if (const TTimerService::TEvent* e = service_->FindEvent(fTimerID))
    due = std::clamp<std::int64_t>(e->deadline_ns - NowNs(), 0, e->period_ns);
  fEnabled = false;
  StopTimer(lock);
  return due;
}

std::int64_t TMultimediaTimer::NextDueNs() const {
  std::unique_lock<TPriorityMutex> lock(service_->mutex_);
  if (!fEnabled) return 0;
  const TTimerService::TEvent* e = service_->FindEvent(fTimerID);
  return e ? e->deadline_ns : 0;
}

void TMultimediaTimer::EnableAt(std::int64_t dueNs) {
  std::unique_lock<TPriorityMutex> lock(service_->mutex_);
  if (fEnabled) return;
  fEnabled = true;
  const std::int64_t now = NowNs();
  StartTimer(lock, std::max<std::int64_t>(dueNs - now, 0));
  // A time already past runs the tick at once, and its handler reads the time it was due.
  if (TTimerService::TEvent* e = service_->FindEvent(fTimerID)) e->deadline_ns = dueNs;
}

void TMultimediaTimer::EnableAfter(std::int64_t firstNs) {
  std::unique_lock<TPriorityMutex> lock(service_->mutex_);
  if (fEnabled) return;
  fEnabled = true;
  StartTimer(lock, std::max<std::int64_t>(firstNs, 0));
}

void TMultimediaTimer::SetInterval(std::uint16_t value) { Retime(fInterval, value); }

void TMultimediaTimer::SetResolution(std::uint16_t value) { Retime(fResolution, value); }

void TMultimediaTimer::Retime(std::uint16_t& setting, std::uint16_t value) {
  std::unique_lock<TPriorityMutex> lock(service_->mutex_);
  if (value == setting) return;
  if (fEnabled) StopTimer(lock);
  setting = value;
  if (fEnabled) StartTimer(lock);
}

void TMultimediaTimer::StartTimer(std::unique_lock<TPriorityMutex>&, std::int64_t firstNs) {
  if (fTimerID != 0) return;
  const TTimeCaps caps = TimerCaps();
  if (fResolution < caps.wPeriodMin) fResolution = static_cast<std::uint16_t>(caps.wPeriodMin);
  if (fResolution > caps.wPeriodMax) fResolution = static_cast<std::uint16_t>(caps.wPeriodMax);
  if (fInterval < fResolution) fInterval = fResolution;
  if (fInterval == 0) return;  // waits with Enabled set, as the service gives no event
  fTimerID = service_->next_id_++;
  if (service_->next_id_ <= 0) service_->next_id_ = 1;
  const std::int64_t period = std::int64_t{fInterval} * kNsPerMs;
  service_->AddEvent(this, fTimerID, period, firstNs >= 0 ? firstNs : period);
}

void TMultimediaTimer::StopTimer(std::unique_lock<TPriorityMutex>& lock) {
  if (fTimerID == 0) return;
  fTimerID = 0;
  service_->RemoveEvent(this, lock);
}

}  // namespace qv
