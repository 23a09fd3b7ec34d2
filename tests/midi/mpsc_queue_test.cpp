// Several threads push into the queue at once while one consumes: every item comes
// out once, each producer's in its own order, and a full queue refuses rather than overwrites.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "midi/io/mpsc_queue.h"

namespace {

struct TItem {
  int producer = -1;
  int seq = -1;
};

TEST(MpscQueue, ProducersAtOnceLoseAndReorderNothing) {
  constexpr int kProducers = 4, kEach = 20000;
  qv::TMpscQueue<TItem, 64> queue;  // small, so producers meet a full queue and the wrap often
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kEach; ++i)
        while (!queue.Push({p, i})) std::this_thread::yield();
    });
  std::vector<int> next(kProducers, 0);
  int taken = 0;
  bool inOrder = true;
  while (taken < kProducers * kEach) {
    const TItem* item = queue.Front();
    if (!item) {
      std::this_thread::yield();
      continue;
    }
    inOrder = inOrder && item->producer >= 0 && item->producer < kProducers && item->seq == next[item->producer];
    if (item->producer >= 0 && item->producer < kProducers) next[item->producer] = item->seq + 1;
    queue.Pop();
    ++taken;
  }
  for (std::thread& t : producers) t.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(queue.Front(), nullptr);
  for (int p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kEach) << "producer " << p;
}

TEST(MpscQueue, AFullQueueRefusesAndKeepsWhatItHolds) {
  qv::TMpscQueue<TItem, 4> queue;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(queue.Push({0, i}));
  EXPECT_FALSE(queue.Push({0, 4}));
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(queue.Front(), nullptr);
    EXPECT_EQ(queue.Front()->seq, i);
    queue.Pop();
  }
  EXPECT_EQ(queue.Front(), nullptr);
  EXPECT_TRUE(queue.Push({0, 5}));  // room again after the wrap
  EXPECT_EQ(queue.Front()->seq, 5);
}

}  // namespace
