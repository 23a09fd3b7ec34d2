/*
 * Checks the pixel geometry, colours, texts and staff positions worked out from a MIDI note
 * number, for a main and a large keyboard. KeyRect turns a note into a rectangle and NoteAt turns
 * a point back into a note, with -1 for no key. The expected values are literal pixels, so a
 * change to a key size or range has to be matched here.
 */
#include "midi/keyboard_layout.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(MainKeyboard, WhiteKeysSideBySideAndBlackKeysOnTop) {
  const auto& k = MainKeyboard();
  EXPECT_EQ(k.KeyRect(12).X, 0);
  EXPECT_EQ(k.KeyRect(12).W, 28);
  EXPECT_EQ(k.KeyRect(12).H, 59);
  EXPECT_EQ(k.KeyRect(14).X, 28);
  EXPECT_EQ(k.KeyRect(24).X, 196);
  EXPECT_EQ(k.KeyRect(108).X, 56 * 28);  // the 57th white key
  EXPECT_EQ(k.Width(), 57 * 28);
  // Left edges within one octave of seven white keys, 7 * 28 = 196 wide; the first black key spans
  // 20 to 38 and so straddles the white edge at 28.
  const int blackLeft[] = {20, 48, 104, 132, 160};
  const int blacks[] = {13, 15, 18, 20, 22};
  for (int octave = 0; octave < 8; ++octave)
    for (int i = 0; i < 5; ++i) {
      const TKeyRect r = k.KeyRect(blacks[i] + 12 * octave);
      EXPECT_EQ(r.X, 196 * octave + blackLeft[i]);
      EXPECT_EQ(r.W, 18);
      EXPECT_EQ(r.H, 46);
    }
  // A note outside 12 to 108 gives a rectangle of zero width, not an error.
  EXPECT_EQ(k.KeyRect(11).W, 0);
  EXPECT_EQ(k.KeyRect(109).W, 0);
}

TEST(MainKeyboard, NoteAtPrefersTheBlackKeyLyingOnTop) {
  const auto& k = MainKeyboard();
  EXPECT_EQ(k.NoteAt(25, 10), 13);  // the black key over the right of C0
  EXPECT_EQ(k.NoteAt(25, 50), 12);  // below the black key: the white one
  EXPECT_EQ(k.NoteAt(5, 10), 12);
  EXPECT_EQ(k.NoteAt(k.Width() - 1, 10), 108);
  EXPECT_EQ(k.NoteAt(k.Width() + 2, 10), -1);
  EXPECT_EQ(k.NoteAt(5, 70), -1);
}

TEST(LargeKeyboard, KeysTwentyFourToNinetySix) {
  const auto& k = LargeKeyboard();
  EXPECT_EQ(k.KeyRect(24).X, 0);
  EXPECT_EQ(k.KeyRect(96).X, 3024);
  EXPECT_EQ(k.KeyRect(48).X, 1008);
  EXPECT_EQ(k.KeyRect(25).X, 52);
  // Offsets vary between octaves here: note 25 lies 52 right of its C but note 37 lies 51, so one
  // octave's pattern cannot simply be repeated.
  EXPECT_EQ(k.KeyRect(37).X, k.KeyRect(36).X + 51);
  EXPECT_EQ(k.KeyRect(63).X, k.KeyRect(62).X + 51);
  EXPECT_EQ(k.KeyRect(66).X, k.KeyRect(65).X + 52);
  EXPECT_EQ(k.KeyRect(25).W, 46);
  EXPECT_EQ(k.KeyRect(25).H, 290);
  EXPECT_EQ(k.KeyRect(24).H, 447);
  EXPECT_EQ(k.KeyRect(23).W, 0);
  EXPECT_EQ(k.KeyRect(97).W, 0);
}

TEST(KeyColours, BaseColoursByRange) {
  EXPECT_EQ(MainBaseColor(12), clKeyLow);
  EXPECT_EQ(MainBaseColor(35), clKeyLow);
  EXPECT_EQ(MainBaseColor(36), clKeyWhite);
  EXPECT_EQ(MainBaseColor(88), clKeyWhite);
  EXPECT_EQ(MainBaseColor(89), clKeyHigh);
  EXPECT_EQ(MainBaseColor(108), clKeyHigh);
  EXPECT_EQ(MainBaseColor(13), clKeyBlack);
  EXPECT_EQ(MainBaseColor(106), clKeyBlack);
  EXPECT_EQ(LargeBaseColor(24), clKeyWhite);
  EXPECT_EQ(LargeBaseColor(94), clKeyBlack);
}

TEST(KeyTexts, CaptionsOnCKeysAndHintsOneOctaveLower) {
  EXPECT_EQ(KeyCaption(12), "C0");
  EXPECT_EQ(KeyCaption(60), "C4");
  EXPECT_EQ(KeyCaption(108), "C8");
  EXPECT_EQ(KeyCaption(61), "");
  EXPECT_EQ(KeyHint(60), "MIDI Note #60\r\nC3");
  EXPECT_EQ(KeyHint(12), "MIDI Note #12\r\nC-1");
  EXPECT_EQ(KeyHint(61), "MIDI Note #61\r\nC#3");
}

TEST(StaffHeads, NaturalsShowTheirOwnSharpsTheNaturalBelow) {
  EXPECT_EQ(StaffHead(36), 36);
  EXPECT_EQ(StaffHead(37), 36);
  EXPECT_EQ(StaffHead(42), 41);
  EXPECT_EQ(StaffHead(88), 88);
  EXPECT_EQ(StaffHead(35), -1);
  EXPECT_EQ(StaffHead(89), -1);
  EXPECT_EQ(StaffHeadNote(0), 36);
  EXPECT_EQ(StaffHeadNote(30), 88);
  EXPECT_EQ(StaffHeadNote(31), -1);
  EXPECT_EQ(StaffHeadTop(0), 120);
  int middleC = -1;
  for (int k = 0; k < kStaffHeads; ++k)
    if (StaffHeadNote(k) == 60) middleC = k;
  // Note 60 is head 14, two octaves of seven naturals above note 36, and each head sits 4 pixels
  // higher: 120 - 14 * 4 = 64.
  EXPECT_EQ(StaffHeadTop(middleC), 64);
}

}  // namespace
}  // namespace qv
