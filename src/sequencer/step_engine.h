#pragma once
// The step engine: one tick of the tempo timer plays one sixteenth-note step of the box in play
// on all twelve tracks, moves the arrangement on after step 16 and counts the song to its end.
// Called with SongLock() held; it reads the song and writes only the playback state.
#include <cstddef>

#include "sequencer/seq_state.h"
#include "song/song_types.h"

namespace qv {

// Play: one tick.
void PlayTick(const TProject& song, TSeqState& state, TSeqActions& out);

// The parts of a tick, in the order PlayTick runs them.
void PlayStepCells(const TProject& song, TSeqState& state, int box, int step, TSeqActions& out);
void AdvanceSlot(const TSeqManager& strip, TSeqState& state);
// SetMngr: the box of the slot in play into Lnr (a slot that names no box sends play back to
// slot 1), and the strip repainted.
void SetMngr(const TSeqManager& strip, TSeqState& state, TSeqActions& out);
// Progress: with a repeat count, counts the ticks and raises SeqStop at the song's end.
void Progress(const TProject& song, TSeqState& state);

// Marks actions [from, end) as decided by `track`.
void TagTrack(TSeqActions& actions, std::size_t from, int track);

// Playback state after Stop (or a load): ready to start from slot 1.
void ResetPlayback(TSeqState& state);

}  // namespace qv
