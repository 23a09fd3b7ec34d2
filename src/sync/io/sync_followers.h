#pragma once
// The follower each leader outside the program is reached through, made for its choice: the
// JACK transport and Link each move with the song and move it (ISongFollower). None for the
// program's own lead, nor for a MIDI clock leader (its input drives the song itself).
#include <memory>

#include "sync/sync_leader.h"

namespace qv {

std::unique_ptr<ISongListener> MakeLeaderFollower(const TSyncSettings& settings, ISongFollower& song);

}  // namespace qv
