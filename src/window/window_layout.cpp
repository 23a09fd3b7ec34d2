/*
 * Plain arithmetic on screen rectangles and heights; it touches no window and keeps no state.
 */
#include "window/window_layout.h"

namespace qv {

bool TaskBarBottomOrTop(const TRect& bar, int screenWidth, int screenHeight) {
  const int halfW = screenWidth / 2;
  const int halfH = screenHeight / 2;
  return (bar.Top > halfH && bar.Right >= screenWidth) || (bar.Top < halfH && bar.Bottom <= halfW);
}

TRect TaskBarFromWorkArea(const TRect& screen, const TRect& work) {
  // The first side with a gap wins: a screen 1080 high whose work area ends at 1040 gives a bar
  // from 1040 to 1080. Without a gap the rectangle is all zeros.
  if (work.Bottom < screen.Bottom) return {screen.Left, work.Bottom, screen.Right, screen.Bottom};
  if (work.Top > screen.Top) return {screen.Left, screen.Top, screen.Right, work.Top};
  if (work.Left > screen.Left) return {screen.Left, screen.Top, work.Left, screen.Bottom};
  if (work.Right < screen.Right) return {work.Right, screen.Top, screen.Right, screen.Bottom};
  return {};
}

int MaximizedGridHeight(const TColumnFit& fit) {
  return fit.Available - fit.Frame - fit.MenuBar - fit.Chrome - fit.Panels;
}

}  // namespace qv
