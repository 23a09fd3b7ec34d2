/*
 * Checks the two ways to clear a track: ResetTrack empties all its steps, DivideTrack only the
 * even ones. Each test fills one track completely, applies the operation and looks at colours,
 * text and step keys.
 */
#include "edit/track_clear.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Every step of track `t` marked, note tracks with a caption and hint.
TProject Full(int t, TColor mark) {
  TProject p;
  // Step 4 holds a Stop so that clearing is tried on more than one mark. Beat cells get text too,
  // which shows whether a reset touches it.
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) p.Grid.at(b, t, s) = TCell{s == 4 ? clStop : mark, "60", "C4"};
  if (IsNoteTrack(t)) p.Note(t).Keys.fill(1);
  return p;
}

TEST(TrackClear, ResetEmptiesANoteTrackAndKeepsItsStepKeysAndOtherTracks) {
  TProject p = Full(2, clNote);
  p.Grid.at(1, 1, 1) = TCell{clNote, "62", "D4"};
  ResetTrack(p, 2);
  for (int b = 1; b <= kBoxes; ++b)
    for (int s = 1; s <= kSteps; ++s) {
      const TCell& c = p.Grid.at(b, 2, s);
      EXPECT_EQ(c.Color, clEmptyEven);
      EXPECT_TRUE(c.Caption.empty() && c.Hint.empty());
    }
  // Index 127 is step 16 of box 8, the last key of the track.
  EXPECT_EQ(p.Note(2).Keys[127], 1);
  EXPECT_EQ(p.Grid.at(1, 1, 1).Caption, "62");
}

TEST(TrackClear, ResetOfABeatTrackChangesOnlyColours) {
  TProject p = Full(7, clBeat);
  ResetTrack(p, 7);
  EXPECT_EQ(p.Grid.at(3, 7, 5).Color, clEmptyOdd);
  EXPECT_EQ(p.Grid.at(3, 7, 5).Caption, "60");
}

TEST(TrackClear, DivideKeepsOddStepsAndIsIdempotent) {
  // The first and last track of each kind, which also covers both background colours.
  for (int t : {1, 4, 5, 12}) {
    TProject p = Full(t, IsNoteTrack(t) ? clNote : clBeat);
    DivideTrack(p, t);
    // A second division must find nothing left to change.
    const TProject once = p;
    DivideTrack(p, t);
    for (int b = 1; b <= kBoxes; ++b)
      for (int s = 1; s <= kSteps; ++s) {
        const TCell& c = p.Grid.at(b, t, s);
        EXPECT_EQ(c.Color, once.Grid.at(b, t, s).Color);
        if (s % 2 == 0) {
          EXPECT_EQ(c.Color, TrackBackground(t)) << "track " << t << " step " << s;  // Stop on step 4 too
        } else {
          EXPECT_NE(c.Color, TrackBackground(t));
          EXPECT_EQ(c.Caption, "60");
        }
      }
  }
}

TEST(TrackClear, InvalidTracksChangeNothing) {
  TProject p = Full(1, clNote);
  ResetTrack(p, 0);
  DivideTrack(p, 13);
  EXPECT_EQ(p.Grid.at(1, 1, 2).Color, clNote);
}

}  // namespace
