// The clock's ring from an input's thread to the clock in's: order and times kept, a full ring
// told by a drop and not by waiting, and the clock in's own reader behind it.
#include "sync/clock_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/steady_clock_ns.h"
#include "quiet_follower.h"
#include "sync/io/midi_clock_in.h"
#include "sync/midi_clock.h"

using namespace qv;
using namespace std::chrono_literals;

namespace {

TClockHeard Nth(std::size_t n) {
  return {static_cast<std::uint8_t>(n % 2 ? kMidiClock : kMidiStart), static_cast<std::uint8_t>(n % 128),
          static_cast<std::uint8_t>((n / 128) % 128), 1'000'000'000 + static_cast<std::int64_t>(n) * 20'833'333};
}

void ExpectSame(const TClockHeard& got, std::size_t n) {
  const TClockHeard want = Nth(n);
  EXPECT_EQ(got.Status, want.Status) << n;
  EXPECT_EQ(got.Data1, want.Data1) << n;
  EXPECT_EQ(got.Data2, want.Data2) << n;
  EXPECT_EQ(got.AtNs, want.AtNs) << n;
}

// On one thread: what fits comes back in order with its time, what does not is refused and
// counted, and the indices wrap past the room many times.
TEST(ClockRing, KeepsOrderAndTimeAndRefusesWhenFull) {
  const struct {
    const char* what;
    std::size_t before;  // pushed and popped first: the indices start there
    std::size_t pushed;
  } cases[] = {
      {"one", 0, 1},
      {"the room", 0, TClockRing::kRoom},
      {"past the room", 0, TClockRing::kRoom + 37},
      {"wrapped", 3 * TClockRing::kRoom + 5, TClockRing::kRoom + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TClockRing ring;
    TClockHeard m;
    for (std::size_t i = 0; i < c.before; ++i) {
      ASSERT_TRUE(ring.Push(Nth(i)));
      ASSERT_TRUE(ring.Pop(m));
    }
    std::size_t refused = 0;
    for (std::size_t i = 0; i < c.pushed; ++i) refused += !ring.Push(Nth(c.before + i));
    const std::size_t kept = std::min(c.pushed, TClockRing::kRoom);
    EXPECT_EQ(refused, c.pushed - kept);
    EXPECT_EQ(ring.TakeDropped(), c.pushed - kept);
    EXPECT_EQ(ring.TakeDropped(), 0u) << "told once";
    for (std::size_t i = 0; i < kept; ++i) {
      ASSERT_TRUE(ring.Pop(m)) << i;
      ExpectSame(m, c.before + i);
    }
    EXPECT_FALSE(ring.Pop(m));
    EXPECT_TRUE(ring.Push(Nth(0))) << "room again once read";
  }
}

// A writer that never waits and a reader beside it: every message the reader gets is the next
// the writer kept, in order, with its time, and what was kept and dropped is all that was sent.
TEST(ClockRing, AWriterAndAReaderOnTwoThreads) {
  constexpr std::size_t kSent = 200'000;
  TClockRing ring;
  std::vector<bool> kept(kSent);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (std::size_t i = 0; i < kSent; ++i) kept[i] = ring.Push(Nth(i));
    done.store(true);
  });
  std::size_t next = 0, got = 0;
  TClockHeard m;
  for (;;) {
    const bool last = done.load();
    while (ring.Pop(m)) {
      // The message's own fields tell which it was: those dropped before it are skipped.
      const std::size_t n = static_cast<std::size_t>((m.AtNs - 1'000'000'000) / 20'833'333);
      ASSERT_GE(n, next) << "out of order";
      ExpectSame(m, n);
      next = n + 1;
      ++got;
    }
    if (last) break;
    std::this_thread::yield();
  }
  writer.join();
  std::size_t keptCount = 0;
  for (bool k : kept) keptCount += k;
  EXPECT_EQ(got, keptCount);
  EXPECT_EQ(ring.TakeDropped(), kSent - keptCount);
}

// A clock in whose reader is held (the window's thread busy with the start it posted): the
// input's calls return at once, the messages beyond the ring's room are dropped and counted, and
// the reader goes on with those kept once it is free.
TEST(ClockRing, TheClockInsInputNeverWaitsForItsReader) {
  std::mutex m;
  std::condition_variable cv;
  bool held = false, free = false;
  std::atomic<int> steps{0};
  qvtest::QuietFollower song;
  {
    TMidiClockIn in(
        "", song,
        [&](std::function<void()> job) {
          std::unique_lock l(m);
          held = true;
          cv.notify_all();
          cv.wait(l, [&] { return free; });
          job();
        },
        [&](std::int64_t) { steps.fetch_add(1); });
    // Placed an hour ahead: however long the reader is held, the clock is never taken as stopped.
    const std::int64_t t0 = SteadyNowNs() + 3'600'000'000'000;
    in.Heard(kMidiStart, 0, 0, t0);
    in.Heard(kMidiClock, 0, 0, t0 + 1);  // the start, posted: the reader holds there
    {
      std::unique_lock l(m);
      cv.wait(l, [&] { return held; });
    }
    constexpr std::size_t kMore = 2000;
    for (std::size_t k = 0; k < kMore; ++k) in.Heard(kMidiClock, 0, 0, t0 + 2 + static_cast<std::int64_t>(k));
    {
      std::lock_guard l(m);
      free = true;
    }
    cv.notify_all();
    for (int i = 0; i < 3000 && in.Dropped() == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(in.Dropped(), kMore - TClockRing::kRoom);
    // The kept clocks after the start's: a step at every sixth.
    for (int i = 0; i < 3000 && steps.load() < static_cast<int>(TClockRing::kRoom / kClocksPerStep); ++i)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(steps.load(), static_cast<int>(TClockRing::kRoom / kClocksPerStep));
  }
}

}  // namespace
