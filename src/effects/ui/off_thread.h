#pragma once
// Work the window must not wait for (lilv reading every installed bundle), on a thread of the
// proxies' group; its result is taken up on the window's thread. GUI thread only, but the work.
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "effects/io/fx_proxy.h"

namespace qv {

template <class T>
class TOffThread {
 public:
  static std::shared_ptr<TOffThread> Start(std::function<T()> work) {
    auto job = std::make_shared<TOffThread>();
    // The job keeps its own reference: the window may give it up first.
    TFxProxy::RunOnThread([job, work = std::move(work)] {
      job->value_ = work();
      job->done_.store(true, std::memory_order_release);
    });
    return job;
  }
  bool Done() const { return done_.load(std::memory_order_acquire); }
  const T& Value() const { return value_; }  // once done
  // Its result, the window's events going on meanwhile (but the user's input).
  const T& Await() {
    if (Done()) return value_;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (Done()) loop.quit();
    });
    poll.start(TFxProxy::kWaitStepMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return value_;
  }

 private:
  T value_{};
  std::atomic<bool> done_{false};
};

}  // namespace qv
