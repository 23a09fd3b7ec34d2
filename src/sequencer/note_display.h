#pragma once
// Which keys and staff head one played note lights (ShowNotes).

namespace qv {

struct TNoteMarks {
  int MainKey = 0;    // Key12..Key108 of the main window, 0 for none
  int LargeKey = 0;   // Key_24..Key_96 of the large keyboard, 0 for none
  int StaffHead = 0;  // Not36..Not88; a black key shows the natural below, 0 for none
};

TNoteMarks NoteMarks(int note);

}  // namespace qv
