#pragma once
// The song on a Link session's timeline: a step is a quarter of a beat, a box is one quantum of
// four beats, so a step's place in its box is the session's phase where it sounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sync/sync_leader.h"

namespace qv {

constexpr double kLinkQuantum = kSyncBeatsPerBox;

// The beat of songStep when the top of the song is beat 0.
double StepBeat(std::int64_t songStep);
// songStep's place in its box, in beats: the session's phase (0 <= phase < kLinkQuantum) where it
// sounds.
double StepPhase(std::int64_t songStep);
// The first beat at or after `beat` whose phase in `quantum` is `phase` (a beat a hair before
// counts as on it, so a boundary just crossed by rounding is not skipped a whole quantum).
double NextBeatAtPhase(double beat, double phase, double quantum = kLinkQuantum);
// A step's length in nanoseconds at bpm beats a minute.
double StepNs(double bpm);
// Whether two tempos play the same whole-millisecond step (the song's own tempo steps): a song
// tempo that rounds the session's is no change to share.
bool SameSongTempo(double bpmA, double bpmB);

// The steady clock's nanoseconds and Link's microseconds.
constexpr std::int64_t LinkMicros(std::int64_t ns) { return ns >= 0 ? ns / 1000 : -((-ns + 999) / 1000); }
constexpr std::int64_t LinkNs(std::int64_t micros) { return micros * 1000; }

// The status line's news of the session's peers: "Ableton Link: 1 peer".
std::string LinkPeersNews(std::size_t peers);

}  // namespace qv
