#include "platform/thread_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <memory>
#include <thread>

#include "platform/exit_bound.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

// Far beyond what a loaded machine takes to end a job that is free to end.
constexpr auto kGenerous = 60s;

void AwaitNoneRunning(const TThreadGroup& group) {
  while (group.Running() > 0) std::this_thread::yield();
}

}  // namespace

TEST(ThreadGroup, RunsEveryJobAndJoinsIt) {
  TThreadGroup group(kGenerous);
  std::atomic<int> done{0};
  for (int i = 0; i < 20; ++i) group.Run([&done] { ++done; });
  EXPECT_TRUE(group.JoinWithin(kGenerous));
  EXPECT_EQ(done.load(), 20);
  EXPECT_EQ(group.Held(), 0u);
}

TEST(ThreadGroup, JoinWithinIsFalseForABlockedJobAndTrueOnceItEnds) {
  TThreadGroup group(kGenerous);
  std::latch release(1);
  group.Run([&release] { release.wait(); });
  EXPECT_FALSE(group.JoinWithin(20ms));
  EXPECT_EQ(group.Running(), 1u);
  EXPECT_EQ(group.Held(), 1u);
  release.count_down();
  EXPECT_TRUE(group.JoinWithin(kGenerous));
  EXPECT_EQ(group.Held(), 0u);
}

TEST(ThreadGroup, JoinWithinJoinsTheEndedWhileOthersStillRun) {
  TThreadGroup group(kGenerous);
  std::latch release(1);
  group.Run([&release] { release.wait(); });
  group.Run([] {});
  while (group.Running() > 1) std::this_thread::yield();
  EXPECT_FALSE(group.JoinWithin(0ms));
  EXPECT_EQ(group.Held(), 1u);  // only the blocked one is left
  release.count_down();
  EXPECT_TRUE(group.JoinWithin(kGenerous));
}

TEST(ThreadGroup, DestructionJoinsJobsThatEndedAndLetsGoOfWhatTheyHeld) {
  const auto held = std::make_shared<int>(0);
  std::latch ended(3);
  {
    TThreadGroup group(kGenerous);
    for (int i = 0; i < 3; ++i) group.Run([held, &ended] { ended.count_down(); });
    ended.wait();
  }
  EXPECT_EQ(held.use_count(), 1);
}

TEST(ThreadGroup, ManyShortJobsDoNotAccumulateThreads) {
  TThreadGroup group(kGenerous);
  for (int i = 0; i < 500; ++i) {
    group.Run([] {});
    ASSERT_EQ(group.Held(), 1u) << "job " << i;
    AwaitNoneRunning(group);
  }
  EXPECT_TRUE(group.JoinWithin(kGenerous));
}

TEST(ThreadGroup, AJobMayStartAnother) {
  TThreadGroup group(kGenerous);
  std::atomic<bool> inner{false};
  group.Run([&group, &inner] { group.Run([&inner] { inner = true; }); });
  // Both are joined by the wait that finds none running.
  while (!inner.load()) std::this_thread::yield();
  EXPECT_TRUE(group.JoinWithin(kGenerous));
  EXPECT_EQ(group.Held(), 0u);
}

// A thread still blocked when its owner goes ends the process at once: never a crash, never a
// wait beyond the bound. Its status is the exit bound's, or a failure when none was set.
struct TBlockedEndCase {
  const char* name;
  bool exitBoundSet;
  int status;
};

class ThreadGroupBlockedEnd : public testing::TestWithParam<TBlockedEndCase> {};

TEST_P(ThreadGroupBlockedEnd, EndsTheProcessWithTheBoundsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TBlockedEndCase c = GetParam();
  EXPECT_EXIT(
      {
        if (c.exitBoundSet) EndProcessWithin(kGenerous, c.status);
        std::latch never(1);
        {
          TThreadGroup group(10ms);
          group.Run([&never] { never.wait(); });
        }
        std::exit(99);  // not reached: the group's end ended the process
      },
      testing::ExitedWithCode(c.status), c.exitBoundSet ? "" : "did not end within its bound");
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreadGroupBlockedEnd,
                         testing::Values(TBlockedEndCase{"ExitBoundSet", true, 3},
                                         TBlockedEndCase{"NoExitBound", false, EXIT_FAILURE}),
                         [](const auto& info) { return std::string(info.param.name); });
