#include "sequencer/io/multimedia_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/thread_group.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Waits (generously) until pred holds; no assertion on how long it took.
template <class P>
bool WaitFor(P pred, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

}  // namespace

TEST(MultimediaTimer, NewTimerIsIdle) {
  TMultimediaTimer t;
  EXPECT_FALSE(t.Enabled());
  EXPECT_EQ(t.Interval(), 1000);
  EXPECT_EQ(t.Resolution(), 100);
  EXPECT_EQ(t.TimerID(), 0);
  EXPECT_EQ(t.Tag(), 0);
}

TEST(MultimediaTimer, TicksArriveAndTheIntervalIsRaisedToTheResolution) {
  TMultimediaTimer t;
  std::atomic<int> ticks{0};
  t.SetOnTimer([&](TMultimediaTimer& sender) {
    EXPECT_EQ(&sender, &t);
    ++ticks;
  });
  t.SetInterval(5);
  t.SetResolution(10);
  t.SetEnabled(true);
  EXPECT_EQ(t.Interval(), 10);
  EXPECT_NE(t.TimerID(), 0);
  EXPECT_TRUE(WaitFor([&] { return ticks >= 5; }));
  t.SetEnabled(false);
  EXPECT_EQ(t.Interval(), 10);
  EXPECT_EQ(t.TimerID(), 0);
}

TEST(MultimediaTimer, ResolutionIsClampedToTheService) {
  TMultimediaTimer t;
  t.SetResolution(0);
  t.SetInterval(20);
  t.SetEnabled(true);
  EXPECT_EQ(t.Resolution(), TMultimediaTimer::TimerCaps().wPeriodMin);
  t.SetEnabled(false);
}

TEST(MultimediaTimer, EnablingARunningTimerDoesNotRestartIt) {
  TMultimediaTimer t;
  t.SetResolution(10);
  t.SetInterval(50);
  t.SetEnabled(true);
  const int id = t.TimerID();
  t.SetEnabled(true);
  EXPECT_EQ(t.TimerID(), id);
  t.SetInterval(50);
  EXPECT_EQ(t.TimerID(), id);
  t.SetInterval(40);
  EXPECT_NE(t.TimerID(), id);
  EXPECT_NE(t.TimerID(), 0);
  EXPECT_TRUE(t.Enabled());
}

TEST(MultimediaTimer, IntervalChangeKeepsTicking) {
  TMultimediaTimer t;
  std::atomic<int> ticks{0};
  t.SetOnTimer([&](TMultimediaTimer&) { ++ticks; });
  t.SetResolution(1);
  t.SetInterval(60000);
  t.SetEnabled(true);
  t.SetInterval(2);  // the next tick one new interval later, not a minute later
  EXPECT_TRUE(WaitFor([&] { return ticks >= 10; }));
}

TEST(MultimediaTimer, DisablingWaitsForARunningHandlerAndNothingRunsAfter) {
  TMultimediaTimer t;
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  std::atomic<int> ticks{0};
  t.SetOnTimer([&](TMultimediaTimer&) {
    ++ticks;
    inside = true;
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  t.SetResolution(1);
  t.SetInterval(1);
  t.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
  t.SetEnabled(false);
  EXPECT_TRUE(finished);
  const int after = ticks;
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ticks, after);
}

TEST(MultimediaTimer, DisablingFromItsOwnHandlerDoesNotDeadlock) {
  TMultimediaTimer t;
  std::atomic<int> ticks{0};
  t.SetOnTimer([&](TMultimediaTimer& self) {
    if (++ticks == 3) {
      self.SetEnabled(false);
      self.SetTag(42);  // the handler runs on to its end
    }
  });
  t.SetResolution(1);
  t.SetInterval(1);
  t.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return t.Tag() == 42; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(t.Enabled());
  EXPECT_EQ(t.TimerID(), 0);
}

// The last timer of a service goes inside its own handler: the service ends on a thread of the
// process's, which joins the service's threads once the handler has returned.
TEST(MultimediaTimer, TheLastTimerGoingInsideItsHandlerLetsTheServiceEnd) {
  auto service = std::make_shared<TTimerService>();
  const std::weak_ptr<TTimerService> watched = service;
  auto* t = new TMultimediaTimer(std::move(service));
  std::atomic<bool> gone{false};
  t->SetOnTimer([&gone](TMultimediaTimer& self) {
    if (gone.exchange(true)) return;
    delete &self;
  });
  t->SetResolution(1);
  t->SetInterval(1);
  t->SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return gone.load(); }));
  ASSERT_TRUE(WaitFor([&] { return watched.expired(); }, 60s));
  EXPECT_TRUE(ProcessThreads().JoinWithin(60s));
}

TEST(MultimediaTimer, DestructionWaitsForTheHandlerAndJoins) {
  std::atomic<bool> inside{false};
  std::atomic<bool> finished{false};
  {
    TMultimediaTimer t;
    t.SetOnTimer([&](TMultimediaTimer&) {
      inside = true;
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
    t.SetResolution(1);
    t.SetInterval(1);
    t.SetEnabled(true);
    ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
  }
  EXPECT_TRUE(finished);
}

TEST(MultimediaTimer, TimersOnOneServiceNeverOverlap) {
  auto service = std::make_shared<TTimerService>();
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> ticks{0};
  auto handler = [&](TMultimediaTimer&) {
    if (++running > 1) ++overlaps;
    std::this_thread::sleep_for(200us);
    --running;
    ++ticks;
  };
  TMultimediaTimer a(service), b(service), c(service);
  for (TMultimediaTimer* t : {&a, &b, &c}) {
    t->SetOnTimer(handler);
    t->SetResolution(1);
    t->SetInterval(1);
    t->SetEnabled(true);
  }
  EXPECT_TRUE(WaitFor([&] { return ticks >= 100; }));
  for (TMultimediaTimer* t : {&a, &b, &c}) t->SetEnabled(false);
  EXPECT_EQ(overlaps, 0);
}

// Both of the service's threads wake for every deadline; only one of them may run its tick.
TEST(MultimediaTimer, EachDeadlineRunsOneTickNeverTwo) {
  TMultimediaTimer t;
  std::atomic<int> ticks{0};
  t.SetOnTimer([&](TMultimediaTimer&) { ++ticks; });
  t.SetResolution(1);
  t.SetInterval(5);
  const auto start = std::chrono::steady_clock::now();
  t.SetEnabled(true);
  ASSERT_TRUE(WaitFor([&] { return ticks >= 40; }));
  t.SetEnabled(false);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The first deadline is one interval after the start; late ticks are dropped, never doubled.
  EXPECT_LE(ticks.load(), elapsed / 5ms);
}

TEST(MultimediaTimer, AHandlerMayEnableAnotherTimerOfItsService) {
  auto service = std::make_shared<TTimerService>();
  TMultimediaTimer step(service), strum(service);
  std::atomic<int> strums{0};
  strum.SetResolution(1);
  strum.SetInterval(2);
  strum.SetOnTimer([&](TMultimediaTimer& self) {
    if (++strums == 3) self.SetEnabled(false);
  });
  step.SetResolution(1);
  step.SetInterval(1);
  step.SetOnTimer([&](TMultimediaTimer& self) {
    strum.SetEnabled(true);
    self.SetEnabled(false);
  });
  step.SetEnabled(true);
  EXPECT_TRUE(WaitFor([&] { return strums == 3; }));
}

TEST(MultimediaTimer, AThrowingHandlerDoesNotEndTheThread) {
  TMultimediaTimer t;
  std::atomic<int> ticks{0};
  t.SetOnTimer([&](TMultimediaTimer&) {
    ++ticks;
    throw std::runtime_error("boom");
  });
  t.SetResolution(1);
  t.SetInterval(1);
  t.SetEnabled(true);
  EXPECT_TRUE(WaitFor([&] { return ticks >= 3; }));
}

// The program's pause holds the step's phase: Hold tells how long the next tick was still due,
// and EnableAfter starts with a first tick that far off, not one whole interval later.
TEST(MultimediaTimer, HoldKeepsThePhaseForEnableAfter) {
  TMultimediaTimer t;
  std::atomic<int> ticks{0};
  t.SetOnTimer([&](TMultimediaTimer&) { ++ticks; });
  t.SetResolution(1);
  t.SetInterval(60000);
  EXPECT_EQ(t.Hold(), 0);  // not running: nothing was due
  t.SetEnabled(true);
  const std::int64_t due = t.Hold();
  EXPECT_FALSE(t.Enabled());
  EXPECT_EQ(t.TimerID(), 0);
  EXPECT_LE(due, 60'000'000'000);
  EXPECT_GT(due, 30'000'000'000);  // only the moments between the two calls had gone
  t.EnableAfter(2'000'000);
  EXPECT_TRUE(t.Enabled());
  EXPECT_TRUE(WaitFor([&] { return ticks >= 1; }));  // long before the minute's interval
  const int id = t.TimerID();
  t.EnableAfter(0);  // a running timer goes on undisturbed
  EXPECT_EQ(t.TimerID(), id);
  t.SetEnabled(false);
}
