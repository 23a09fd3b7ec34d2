#pragma once
#include <mutex>

namespace qv {

// Guards the song between the GUI thread (edits) and the sequencer thread (reads one step).
// Held for microseconds; never while waiting for a device or a dialog.
std::mutex& SongLock();

}  // namespace qv
