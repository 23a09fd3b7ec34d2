#include "app/window_layout.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(WindowLayout, GridHeightOfAMaximisedWindow) {
  // 1920 x 1080 with a 40-pixel bar along the bottom: work area 1040 high.
  const TRect screen{0, 0, 1920, 1080};
  const TRect bottomBar = TaskBarFromWorkArea(screen, {0, 0, 1920, 1040});
  ASSERT_TRUE(TaskBarBottomOrTop(bottomBar, 1920, 1080));
  EXPECT_EQ(MaximizedGridHeight(1040, 138, 220, 60, bottomBar.Height(), true), 582);
  // A bar on the left leaves the full height and the fixed 50.
  const TRect leftBar = TaskBarFromWorkArea(screen, {60, 0, 1920, 1080});
  ASSERT_FALSE(TaskBarBottomOrTop(leftBar, 1920, 1080));
  EXPECT_EQ(MaximizedGridHeight(1080, 138, 220, 60, leftBar.Height(), false), 612);
}

TEST(WindowLayout, TaskBarPositionTable) {
  struct Case { TRect bar; bool bottomTop; };
  const Case cases[] = {
      {{0, 1040, 1920, 1080}, true},   // bottom
      {{0, 0, 1920, 40}, true},        // top
      {{0, 0, 60, 1080}, false},       // left
      {{1860, 0, 1920, 1080}, false},  // right
  };
  for (const auto& c : cases) EXPECT_EQ(TaskBarBottomOrTop(c.bar, 1920, 1080), c.bottomTop) << c.bar.Left;
}
