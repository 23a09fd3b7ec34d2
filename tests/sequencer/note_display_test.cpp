/*
 * Checks the three marks NoteMarks derives from a note number, with 0 expected where a note gets
 * no mark.
 */
#include "sequencer/note_display.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(NoteDisplay, KeysAndStaffHeadsOfANote) {
  struct Case {
    int note, main, large, head;
  };
  // Notes 61, 42 and 70 take the staff head of the note one below.
  const Case cases[] = {{60, 60, 60, 60}, {61, 61, 61, 60}, {42, 42, 42, 41}, {20, 20, 0, 0},
                        {90, 90, 90, 0},  {100, 100, 0, 0}, {11, 0, 0, 0},    {109, 0, 0, 0},
                        {70, 70, 70, 69}, {88, 88, 88, 88}, {36, 36, 36, 36}};
  for (const Case& c : cases) {
    const TNoteMarks m = NoteMarks(c.note);
    EXPECT_EQ(m.MainKey, c.main) << c.note;
    EXPECT_EQ(m.LargeKey, c.large) << c.note;
    EXPECT_EQ(m.StaffHead, c.head) << c.note;
  }
}
