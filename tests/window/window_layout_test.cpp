#include "window/window_layout.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(WindowLayout, GridAreaTakesWhatTheScreenLeaves) {
  // The available height already lacks the desktop's panel: it is never taken off a second time.
  struct Case {
    const char* screen;
    TColumnFit fit;
    int grid;
  };
  const Case cases[] = {
      // 1920 x 1080 with a 40-pixel panel at the bottom, a 30-pixel title bar, no sideways bar.
      {"1920x1080", {1040, 32, 22, 2, 138 + 220 + 60}, 566},
      // 1366 x 768: the 1650-pixel column scrolls sideways, and its bar takes 16 pixels.
      {"1366x768", {740, 32, 22, 18, 138 + 220 + 60}, 250},
      // The audio panel hidden: the grid area gets its height too.
      {"1366x768 without the audio panel", {740, 32, 22, 18, 138 + 60}, 470},
  };
  for (const auto& c : cases) EXPECT_EQ(MaximizedGridHeight(c.fit), c.grid) << c.screen;
}

TEST(WindowLayout, TaskBarPositionTable) {
  struct Case {
    TRect bar;
    bool bottomTop;
  };
  const Case cases[] = {
      {{0, 1040, 1920, 1080}, true},   // bottom
      {{0, 0, 1920, 40}, true},        // top
      {{0, 0, 60, 1080}, false},       // left
      {{1860, 0, 1920, 1080}, false},  // right
  };
  for (const auto& c : cases) EXPECT_EQ(TaskBarBottomOrTop(c.bar, 1920, 1080), c.bottomTop) << c.bar.Left;
}
