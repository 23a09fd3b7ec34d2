#pragma once
// The two piano keyboards: which keys exist, where they lie, their colours, and the staff heads.
#include <string>

#include "song/song_types.h"

namespace qv {

constexpr TColor clKeyWhite = 0xFFFFFF;
constexpr TColor clKeyBlack = 0x000000;
constexpr TColor clKeyLow = 0xF0CAA6;   // white keys 12..35 of the main keyboard (clSkyBlue)
constexpr TColor clKeyHigh = 0x00FFFF;  // white keys 89..108 of the main keyboard (clYellow)
constexpr TColor clKeyLit = 0x808080;   // a lit key (clGray)

struct TKeyRect {
  int X = 0, Y = 0, W = 0, H = 0;
  bool Contains(int x, int y) const { return x >= X && x < X + W && y >= Y && y < Y + H; }
};

// Notes of the main keyboard and of the large keyboard window.
constexpr int kMainFirst = 12, kMainLast = 108;
constexpr int kLargeFirst = 24, kLargeLast = 96;

bool IsBlackKey(int note);

// The keyboards' geometry. A note outside the keyboard gets an empty rectangle.
struct TKeyboardGeometry {
  int First, Last;
  int WhiteW, WhiteH, BlackW, BlackH;
  bool Large;
  TKeyRect KeyRect(int note) const;
  // The key under a point: black keys lie on top of the white ones. -1 where there is none.
  int NoteAt(int x, int y) const;
  int Width() const { return KeyRect(Last).X + WhiteW; }
  int Height() const { return WhiteH; }
};
const TKeyboardGeometry& MainKeyboard();   // 97 keys, 28 x 59 white, 18 x 46 black
const TKeyboardGeometry& LargeKeyboard();  // 73 keys, 72 x 447 white, 46 x 290 black

// Resting colours.
TColor MainBaseColor(int note);
TColor LargeBaseColor(int note);

// "C0".."C8" on the C keys, empty on the others.
std::string KeyCaption(int note);
// "MIDI Note #60\r\nC3": the hint names the octave one lower than the caption.
std::string KeyHint(int note);

// The staff head a note shows: the natural itself, a sharp the natural below; -1 outside 36..88.
int StaffHead(int note);
// The 31 heads Not36..Not88 in order, and the top of head k (120 - 4k px; middle C at 64).
constexpr int kStaffHeads = 31;
int StaffHeadNote(int k);
int StaffHeadTop(int k);

}  // namespace qv
