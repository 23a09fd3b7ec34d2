#pragma once
// The one-box clipboard of box drag-and-drop: a box of a track is captured when its drag
// starts and pasted onto the box it is dropped on, step for step.
#include <array>
#include <string>

#include "song/song_types.h"

namespace qv {

struct TBoxClipboard {
  bool Tr1_4 = false;   // holds a note-track box not yet pasted
  bool Tr5_12 = false;  // holds a beat-track box not yet pasted
  std::array<TColor, kSteps> Clr{};
  std::array<std::string, kSteps> Txt;   // note boxes only
  std::array<std::string, kSteps> Hint;  // note boxes only
};

// Box number of the box panels, box-major: (box - 1) x 12 + (track - 1), 0..95.
inline int BoxNumber(int track, int box) { return (box - 1) * kTracks + (track - 1); }

// Captures box `Boxnr` (0..95; others do nothing). A note box sets Tr1_4 and takes colours,
// captions and hints; a beat box sets Tr5_12 and takes the colours only.
void CopyParams(TBoxClipboard& clip, const TProject& project, int Boxnr);

// Pastes onto box `box` of `track` when the clipboard holds a box of the track's kind: both
// flags are cleared, then the 16 cells written (beat tracks: colours only). Empty cells take the
// target track's background, so no stripe of the other shade is left behind. Step keys stay.
// Returns whether it pasted.
bool PasteBox(TBoxClipboard& clip, TProject& project, int track, int box);

}  // namespace qv
