#pragma once
// What waits for the main window's first paint, so that it shows sooner.
namespace qv {

struct TFirstPaint {
  bool Painted = false;
  // The start's output stream open, not yet done: at the first paint, or at once when what
  // comes needs it before (a file, the song or an effect to play).
  bool StreamOpenPending = false;
};

}  // namespace qv
