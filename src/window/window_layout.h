#pragma once
// Fitting the main window's column of panels to the screen.

namespace qv {

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

// Designed heights of the panels stacked in the main window.
constexpr int kPanelMidiHeight = 138;
constexpr int kScrollBoxSeqHeight = 474;
constexpr int kPanelMainPHeight = 220;
constexpr int kPanelControlsHeight = 60;
constexpr int kPanelControlsRows = 2;  // the project and transport row, and the arrangement's
constexpr int kTrackPanelHeight = 91;
constexpr int kBorderHeight = 6;
constexpr int kSongPanelHeight = 50;
constexpr int kDesignedWidth = 1650;

// The task bar lies along the bottom or the top of the screen (screen W x H, bar rectangle R).
// The top test compares the bar's bottom with half the screen width, as the program always has.
bool TaskBarBottomOrTop(const TRect& bar, int screenWidth, int screenHeight);

// The task bar a desktop reserves: what the screen has beyond its work area.
TRect TaskBarFromWorkArea(const TRect& screen, const TRect& workArea);

// What shares the screen's height with the grid area of a maximised window, as laid out.
struct TColumnFit {
  int Available = 0;  // the screen's available height: the desktop's own panels are already out
  int Frame = 0;      // the window frame above and below the window
  int MenuBar = 0;
  int Chrome = 0;  // around the column: the scroll area's frame and a horizontal scroll bar
  int Panels = 0;  // PanelMidi, PanelMainP when shown, PanelControls
};

// The grid area takes what is left, so the whole column stands on the screen at once.
int MaximizedGridHeight(const TColumnFit& fit);

}  // namespace qv
