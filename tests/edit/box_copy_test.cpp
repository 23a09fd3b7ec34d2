/*
 * Checks how a track's remaining boxes are filled from its generated ones. A layout number from 1
 * to 5 decides how many boxes are generated, LayoutCopies lists the box pairs to copy, and
 * CopyByLayout carries them out on one track. The tests mark boxes so that their origin can be
 * read back afterwards, then check single copies with CopyBox: note tracks take whole cells and
 * step keys, beat tracks colours only.
 */
#include "edit/box_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace qv;

namespace {

// Every box of `track` marked by its own number: step 1 carries caption "b", step keys
// (note tracks) alternate with the box.
TProject NumberedBoxes(int track) {
  TProject p;
  for (int b = 1; b <= 8; ++b) {
    TCell& c = p.Grid.at(b, track, 1);
    c = TCell{IsNoteTrack(track) ? clNote : clBeat, std::to_string(b), "box"};
    // The box number is coded as the position of a stop colour, steps 3 to 10. Colours are copied
    // on both kinds of track, so this mark travels even where captions stay behind.
    p.Grid.at(b, track, 2 + b).Color = clStop;
    // Keys run through all boxes, 16 to a box: box 3 starts at index 32 and gets 1, box 4 at 48
    // and gets 0.
    if (IsNoteTrack(track)) p.Note(track).Keys[(b - 1) * 16] = b % 2;
  }
  return p;
}

// Reads the mark set by NumberedBoxes, the lowest one if there are several, and gives 0 for a box
// without one.
int BoxNumberOf(const TProject& p, int track, int box) {
  for (int b = 1; b <= 8; ++b)
    if (p.Grid.at(box, track, 2 + b).Color == clStop) return b;
  return 0;
}

}  // namespace

TEST(RepeatLayout, GeneratedBoxesAndCopies) {
  // Indexed by layout number; 0 and 6 lie outside the layouts and generate nothing.
  const int kGenerated[] = {0, 1, 2, 3, 4, 8, 0};
  std::set<std::pair<int, int>> used;
  for (int seq = 0; seq <= 6; ++seq) {
    EXPECT_EQ(GeneratedBoxes(seq), kGenerated[seq]) << seq;
    for (const TBoxPair& p : LayoutCopies(seq)) {
      // Sources are generated boxes and targets are not, so no copy overwrites a box that another
      // copy reads.
      EXPECT_LE(p.From, GeneratedBoxes(seq)) << "a copy takes a generated box as source";
      EXPECT_GT(p.To, GeneratedBoxes(seq));
      EXPECT_NE(std::find(kBoxCopyPairs.begin(), kBoxCopyPairs.end(), p), kBoxCopyPairs.end());
      used.insert({p.From, p.To});
    }
  }
  // Layout 5 generates all eight boxes and leaves nothing to copy.
  EXPECT_EQ(LayoutCopies(5).size(), 0u);
  EXPECT_EQ(used.size(), kBoxCopyPairs.size());  // every pair serves some layout
}

// The box each box holds after the layout's copies, for a note and a beat track.
TEST(RepeatLayout, CopiesBuildTheLayout) {
  // One row for each layout, one column for each box. Layout 3 repeats three boxes, so boxes 7 and
  // 8 hold 1 and 2 and the last round is cut short.
  const int kSource[5][8] = {{1, 1, 1, 1, 1, 1, 1, 1},
                             {1, 2, 1, 2, 1, 2, 1, 2},
                             {1, 2, 3, 1, 2, 3, 1, 2},
                             {1, 2, 3, 4, 1, 2, 3, 4},
                             {1, 2, 3, 4, 5, 6, 7, 8}};
  // The first and last track of each kind, to catch a wrong limit between note and beat tracks.
  for (int track : {1, 4, 5, 12})
    for (int seq = 1; seq <= 5; ++seq) {
      TProject p = NumberedBoxes(track);
      CopyByLayout(p, track, seq);
      for (int b = 1; b <= 8; ++b) {
        const int src = kSource[seq - 1][b - 1];
        EXPECT_EQ(BoxNumberOf(p, track, b), src) << "track " << track << " seq " << seq << " box " << b;
        if (IsNoteTrack(track)) {
          EXPECT_EQ(p.Grid.at(b, track, 1).Caption, std::to_string(src));
          // In layout 3, box 4 takes box 1's key, so index 48 turns from 0 to 1.
          EXPECT_EQ(p.Note(track).Keys[(b - 1) * 16], src % 2);
        } else {
          EXPECT_EQ(p.Grid.at(b, track, 1).Caption, std::to_string(b));  // beat captions stay
        }
      }
    }
}

TEST(BoxCopy, NoteBoxCopiesEveryCellAndItsStepKeysOnly) {
  TProject p;
  p.Grid.at(2, 3, 1) = TCell{clNote, "50", "D3"};
  p.Grid.at(2, 3, 2) = TCell{clSelected, "", ""};
  p.Grid.at(6, 3, 5) = TCell{clNote, "70", "A4# / B4b"};  // overwritten by an Empty source
  p.Note(3).Keys[16] = 1;
  // Box 6 covers keys 80 to 95. This one faces key 20 of the source, which is unset, so the copy
  // must clear it.
  p.Note(3).Keys[80 + 4] = 1;
  p.Note(3).Keys[0] = 1;
  p.Note(2).Keys[80] = 1;
  p.Grid.at(6, 2, 1) = TCell{clNote, "60", "C4"};
  CopyBox(p, 3, 2, 6);
  EXPECT_EQ(p.Grid.at(6, 3, 1).Caption, "50");
  EXPECT_EQ(p.Grid.at(6, 3, 1).Hint, "D3");
  EXPECT_EQ(p.Grid.at(6, 3, 2).Color, clSelected);
  EXPECT_EQ(p.Grid.at(6, 3, 5).Color, clEmptyOdd);
  EXPECT_EQ(p.Grid.at(6, 3, 5).Caption, "");
  EXPECT_EQ(p.Note(3).Keys[80], 1);
  EXPECT_EQ(p.Note(3).Keys[84], 0);
  EXPECT_EQ(p.Note(3).Keys[0], 1);
  EXPECT_EQ(p.Note(2).Keys[80], 1);  // other tracks untouched
  EXPECT_EQ(p.Grid.at(6, 2, 1).Caption, "60");
  EXPECT_EQ(p.Grid.at(2, 3, 1).Caption, "50");  // source unchanged
}

TEST(BoxCopy, BeatBoxCopiesColoursOnly) {
  TProject p;
  p.Grid.at(4, 12, 1).Color = clBeat;
  p.Grid.at(4, 12, 2).Color = clStop;
  p.Grid.at(8, 12, 3) = TCell{clBeat, "x", "y"};
  CopyBox(p, 12, 4, 8);
  EXPECT_EQ(p.Grid.at(8, 12, 1).Color, clBeat);
  EXPECT_EQ(p.Grid.at(8, 12, 2).Color, clStop);
  // The source step is empty, so the target's beat colour is cleared to track 12's even shade
  // while its caption stays.
  EXPECT_EQ(p.Grid.at(8, 12, 3).Color, clEmptyEven);
  EXPECT_EQ(p.Grid.at(8, 12, 3).Caption, "x");
  EXPECT_EQ(p.Grid.at(8, 11, 1).Color, clEmptyOdd);
}

TEST(BoxCopy, InvalidArgumentsChangeNothing) {
  TProject p;
  p.Grid.at(1, 1, 1).Color = clNote;
  // In turn: track below and above the range, source box 0, target box 9, and a box copied onto
  // itself.
  for (auto [track, from, to] : {std::tuple{0, 1, 2}, {13, 1, 2}, {1, 0, 2}, {1, 1, 9}, {1, 1, 1}})
    CopyBox(p, track, from, to);
  CopyByLayout(p, 0, 1);
  CopyByLayout(p, 1, 0);
  // A valid layout, but one without copies.
  CopyByLayout(p, 1, 5);
  // Box 1 holds the only note, so a copy wrongly made on track 1 would show as a note colour in a
  // later box.
  for (int b = 2; b <= 8; ++b) EXPECT_EQ(p.Grid.at(b, 1, 1).Color, clEmptyOdd);
}
