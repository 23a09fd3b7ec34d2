#pragma once
// The followers each leader outside the program is reached through, made for the choices: the
// JACK transport (followed, or given its timebase, or both) and Link each move with the song and
// move it (ISongFollower). None for the program's own lead, nor for a MIDI clock leader (its
// input drives the song itself).
#include <functional>
#include <memory>
#include <vector>

#include "sync/sync_leader.h"

namespace qv {

class TLinkSync;

struct TLeaderFollowers {
  std::vector<std::shared_ptr<ISongListener>> All;
  std::shared_ptr<TLinkSync> Link;  // while Link leads: the user's Play starts on its timeline
};

// Threads: GUI
TLeaderFollowers MakeLeaderFollowers(const TSyncSettings& settings, ISongFollower& song,
                                     const TPostToGui& post, double bpm);

}  // namespace qv
