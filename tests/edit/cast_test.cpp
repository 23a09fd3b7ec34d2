#include "edit/cast.h"

#include <gtest/gtest.h>

#include "edit/note_cells.h"
#include "song/note_names.h"

using namespace qv;

namespace {

constexpr int kTrack = 2;

// Box b holds Note 40 + 10 b on step 1 and 41 + 10 b on step 9; its first step key holds b
// (not a real key: it tells which box's keys a box carries).
TProject DistinctBoxes() {
  TProject p;
  for (int b = 1; b <= 8; ++b) {
    WriteNoteCell(p.Grid.at(b, kTrack, 1), 40 + 10 * b);
    WriteNoteCell(p.Grid.at(b, kTrack, 9), 41 + 10 * b);
    p.Note(kTrack).Keys[(b - 1) * 16] = b;  // which box's keys a box carries
  }
  p.Note(kTrack).CastNumber = 3;
  return p;
}

int Note(const TProject& p, int box, int step) { return std::stoi(p.Grid.at(box, kTrack, step).Caption); }

}  // namespace

// After "Whole cast": which box each box came from and whether it is transposed.
TEST(WholeCast, BoxesByLayout) {
  struct TBox {
    int src;
    bool cast;
  };
  const TBox seq12[8] = {{1, 0}, {1, 1}, {3, 0}, {3, 1}, {5, 0}, {1, 1}, {7, 0}, {1, 1}};
  const TBox seq345[8] = {{1, 0}, {1, 1}, {3, 0}, {3, 1}, {1, 0}, {1, 1}, {3, 0}, {3, 1}};
  for (int seq = 1; seq <= 5; ++seq) {
    TProject p = DistinctBoxes();
    p.Note(kTrack).Sequence = seq;
    p.Note(kTrack).CastMode = kWholeCast;
    ApplyCast(p, kTrack);
    for (int b = 1; b <= 8; ++b) {
      const TBox want = (seq <= 2 ? seq12 : seq345)[b - 1];
      SCOPED_TRACE(testing::Message() << "sequence " << seq << " box " << b);
      EXPECT_EQ(Note(p, b, 1), 40 + 10 * want.src + (want.cast ? 3 : 0));
      EXPECT_EQ(Note(p, b, 9), 41 + 10 * want.src + (want.cast ? 3 : 0));
    }
    // The cast boxes keep their own step keys; copies carry keys along.
    EXPECT_EQ(p.Note(kTrack).Keys[16], 2);
    if (seq >= 3) {
      EXPECT_EQ(p.Note(kTrack).Keys[64], 1);
    } else {
      EXPECT_EQ(p.Note(kTrack).Keys[48], 2);  // box 4 took box 2's keys before box 3 was cast
    }
  }
}

// After "Half cast": steps 9-16 of the layout's distinct boxes answer their steps 1-8.
TEST(HalfCast, BoxesByLayout) {
  const int kSource[5][8] = {{1, 1, 1, 1, 1, 1, 1, 1},
                             {1, 2, 1, 2, 1, 2, 1, 2},
                             {1, 2, 3, 1, 2, 3, 1, 2},
                             {1, 2, 3, 4, 1, 2, 3, 4},
                             {1, 2, 3, 4, 1, 2, 3, 4}};
  for (int seq = 1; seq <= 5; ++seq) {
    TProject p = DistinctBoxes();
    p.Note(kTrack).Sequence = seq;
    p.Note(kTrack).CastMode = kHalfCast;
    ApplyCast(p, kTrack);
    for (int b = 1; b <= 8; ++b) {
      const int src = kSource[seq - 1][b - 1];
      SCOPED_TRACE(testing::Message() << "sequence " << seq << " box " << b);
      EXPECT_EQ(Note(p, b, 1), 40 + 10 * src);
      EXPECT_EQ(Note(p, b, 9), 43 + 10 * src);
      EXPECT_EQ(p.Grid.at(b, kTrack, 9).Hint, NoteName(43 + 10 * src));
    }
  }
}

TEST(HalfCast, MarksAndTextOfTheSecondHalf) {
  TProject p;
  TNoteTrack& t = p.Note(1);
  t.Sequence = 1;
  t.CastNumber = -4;
  WriteNoteCell(p.Grid.at(1, 1, 1), 60);
  p.Grid.at(1, 1, 2).Color = clStop;
  p.Grid.at(1, 1, 3).Color = clSelected;
  p.Grid.at(1, 1, 12) = TCell{clNote, "67", "G4"};  // its source step 4 is Empty
  t.Keys[9] = 1;
  t.Keys[0] = 1;
  CastHalfBox(p, 1, 1);
  EXPECT_EQ(p.Grid.at(1, 1, 9).Caption, "56");
  EXPECT_EQ(p.Grid.at(1, 1, 9).Hint, "G3# / A3b");
  EXPECT_EQ(p.Grid.at(1, 1, 10).Color, clStop);
  EXPECT_EQ(p.Grid.at(1, 1, 11).Color, clSelected);
  EXPECT_EQ(p.Grid.at(1, 1, 12).Color, clEmptyOdd);
  EXPECT_EQ(p.Grid.at(1, 1, 12).Caption, "67");  // keeps its text
  EXPECT_EQ(t.Keys[9], 1);
  for (int b = 2; b <= 8; ++b) {
    EXPECT_EQ(p.Grid.at(b, 1, 9).Caption, "56");
    EXPECT_EQ(t.Keys[(b - 1) * 16], 1);
    EXPECT_EQ(t.Keys[(b - 1) * 16 + 9], 1);
  }
  const TProject once = p;
  CastHalfBox(p, 1, 1);
  for (int i = 0; i < kCells; ++i) EXPECT_EQ(p.Grid[i].Caption, once.Grid[i].Caption);
}

TEST(HalfCast, BoxOutsideTheLayoutCopiesNothing) {
  for (auto [box, seq] : {std::pair{2, 1}, {4, 2}, {4, 3}}) {
    TProject p;
    p.Note(1).Sequence = seq;
    WriteNoteCell(p.Grid.at(box, 1, 1), 60);
    CastHalfBox(p, 1, box);
    EXPECT_EQ(p.Grid.at(box, 1, 9).Caption, "56");
    for (int b = 1; b <= 8; ++b)
      if (b != box) {
        EXPECT_EQ(p.Grid.at(b, 1, 9).Color, clEmptyOdd) << b;
      }
  }
}

// Casts at the ends of the range fold by octaves into 12..127.
TEST(Cast, NoteArithmeticAtTheRangeEnds) {
  struct TCase {
    int note, cast, result;
    const char* hint;
  } cases[] = {{60, -4, 56, "G3# / A3b"},
               {60, 4, 64, "E4"},
               {28, -16, 12, "C0"},
               {112, 16, 116, "G8# / A8b"},
               {120, 8, 116, "G8# / A8b"},
               {20, -8, 12, "C0"},
               {14, -16, 22,
                "A0#"
                " / B0b"},
               {127, 1, 116, "G8# / A8b"},
               {60, 0, 60, "C4"}};
  for (auto c : cases) {
    TProject p;
    p.Note(1).Sequence = 1;
    p.Note(1).CastNumber = c.cast;
    WriteNoteCell(p.Grid.at(1, 1, 1), c.note);
    CastWholeBox(p, 1, 1);
    EXPECT_EQ(p.Grid.at(2, 1, 1).Caption, std::to_string(c.result)) << c.note << " " << c.cast;
    EXPECT_EQ(p.Grid.at(2, 1, 1).Hint, c.hint);
  }
}

TEST(Cast, NoCastAndInvalidInputsAreSafe) {
  TProject p;
  p.Note(1).CastMode = kNoCast;
  WriteNoteCell(p.Grid.at(1, 1, 1), 60);
  ApplyCast(p, 1);
  EXPECT_EQ(p.Grid.at(1, 1, 9).Color, clEmptyOdd);
  p.Note(1).CastMode = kHalfCast;
  p.Note(1).Sequence = 9;
  ApplyCast(p, 1);
  EXPECT_EQ(p.Grid.at(1, 1, 9).Color, clEmptyOdd);
  // A Note without a number cannot be cast: its copy is Empty.
  p.Grid.at(1, 1, 2) = TCell{clNote, "abc", ""};
  p.Note(1).Sequence = 1;
  CastHalfBox(p, 1, 1);
  EXPECT_EQ(p.Grid.at(1, 1, 9).Caption, "56");
  EXPECT_EQ(p.Grid.at(1, 1, 10).Color, clEmptyOdd);
  EXPECT_EQ(p.Grid.at(1, 1, 10).Caption, "");
  CastWholeBox(p, 1, 2);  // only boxes 1 and 3 are cast
  CastHalfBox(p, 5, 1);
  CastHalfBox(p, 1, 5);
}
