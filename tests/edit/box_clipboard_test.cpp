/*
 * Copies one box of the grid into a TBoxClipboard and pastes it elsewhere, checking what arrives
 * and what stays. CopyParams arms one of two flags by the kind of the source track, and PasteBox
 * accepts only a target of that kind. A successful paste disarms the clipboard, while a refused
 * one leaves it armed for another try.
 */
#include "edit/box_clipboard.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

TProject WithBoxes() {
  TProject p;
  for (int s = 1; s <= kSteps; ++s) {
    // Steps 1 to 4 become note, selected, empty and stop, then repeat, so a paste meets each kind
    // of cell.
    TColor c = s % 4 == 0 ? clStop : s % 4 == 1 ? clNote : s % 4 == 2 ? clSelected : TrackBackground(1);
    p.Grid.at(2, 1, s) = TCell{c, std::to_string(59 + s), "n" + std::to_string(s)};
    p.Grid.at(3, 6, s).Color = s % 2 ? clBeat : clStop;
    p.Grid.at(3, 6, s).Caption = "beat caption";
  }
  // Read only by the last test, as the target's keys that a paste must not touch.
  p.Note(3).Keys.fill(1);
  return p;
}

// The number is (box - 1) * 12 + (track - 1): track 12 in box 8 gives 7 * 12 + 11 = 95, the
// highest.
TEST(BoxClipboard, BoxNumbersAreBoxMajor) {
  EXPECT_EQ(BoxNumber(5, 1), 4);
  EXPECT_EQ(BoxNumber(1, 2), 12);
  EXPECT_EQ(BoxNumber(12, 8), 95);
}

TEST(BoxClipboard, NoteBoxGoesStepForStepOntoAnotherNoteTrack) {
  TProject p = WithBoxes();
  TBoxClipboard clip;
  CopyParams(clip, p, BoxNumber(1, 2));
  EXPECT_TRUE(clip.Tr1_4);
  EXPECT_FALSE(clip.Tr5_12);
  ASSERT_TRUE(PasteBox(clip, p, 4, 7));
  EXPECT_FALSE(clip.Tr1_4 || clip.Tr5_12);
  for (int s = 1; s <= kSteps; ++s) {
    const TCell& from = p.Grid.at(2, 1, s);
    const TCell& to = p.Grid.at(7, 4, s);
    EXPECT_EQ(to.Color, s % 4 == 3 ? clEmptyEven : from.Color);  // Empty takes track 4's shade
    EXPECT_EQ(to.Caption, from.Caption);
    EXPECT_EQ(to.Hint, from.Hint);
  }
  EXPECT_EQ(p.Grid.at(7, 4, 3).Color, clEmptyEven);
  EXPECT_FALSE(PasteBox(clip, p, 4, 8)) << "a box pastes once";
}

TEST(BoxClipboard, KindsDoNotMixAndTheClipboardStaysArmed) {
  TProject p = WithBoxes();
  TBoxClipboard clip;
  CopyParams(clip, p, BoxNumber(6, 3));
  const TProject before = p;
  EXPECT_FALSE(PasteBox(clip, p, 2, 1));
  EXPECT_TRUE(clip.Tr5_12);
  EXPECT_EQ(p.Grid.at(1, 2, 1).Color, before.Grid.at(1, 2, 1).Color);
  ASSERT_TRUE(PasteBox(clip, p, 9, 1));
  EXPECT_EQ(p.Grid.at(1, 9, 1).Color, clBeat);
  EXPECT_EQ(p.Grid.at(1, 9, 2).Color, clStop);
  p.Grid.at(3, 6, 1).Color = clEmptyEven;
  // The paste above used up the clipboard, so the box has to be copied again.
  CopyParams(clip, p, BoxNumber(6, 3));
  PasteBox(clip, p, 9, 1);
  EXPECT_EQ(p.Grid.at(1, 9, 1).Color, clEmptyOdd);
  EXPECT_TRUE(p.Grid.at(1, 9, 1).Caption.empty()) << "beat pastes write colours only";
}

TEST(BoxClipboard, BeatCaptureKeepsTheNoteTexts) {
  TProject p = WithBoxes();
  TBoxClipboard clip;
  CopyParams(clip, p, BoxNumber(1, 2));
  CopyParams(clip, p, BoxNumber(6, 3));
  EXPECT_FALSE(clip.Tr1_4);
  // Caption of track 1's first step, 59 + 1, left from the earlier note copy.
  EXPECT_EQ(clip.Txt[0], "60");
  CopyParams(clip, p, 96);  // outside 0..95
  EXPECT_TRUE(clip.Tr5_12);
}

// Unlike CopyBox, a note paste does not carry step keys along.
TEST(BoxClipboard, PasteKeepsTheTargetsStepKeys) {
  TProject p = WithBoxes();
  TBoxClipboard clip;
  CopyParams(clip, p, BoxNumber(1, 2));
  PasteBox(clip, p, 3, 1);
  EXPECT_EQ(p.Note(3).Keys[0], 1);
}

}  // namespace
