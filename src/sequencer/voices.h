#pragma once
// Track voices: single notes and strummed chords on the note tracks, samples and drum notes on
// the beat tracks, Stop cells, and silencing. They only record actions; TSequencer sends them.
#include "sequencer/seq_state.h"
#include "song/song_types.h"

namespace qv {

constexpr int kDrumChannel = 10;
constexpr int kStrumResolutionMs = 10;  // the strum timers never tick faster

// A note as a MIDI data byte: folded down by octaves into 0..127.
int MidiNote(int note);
// The channel note track t plays on (its own setting, 1..16).
int TrackChannel(const TProject& song, int track);
// Chord intervals of a key index: 0 gives 4 then 3, any other 3 then 4.
void ChordIntervals(int key, int& add1, int& add2);

// Note track t's voice for a Note cell; the voice's Note and Key hold the cell's note and key.
void MixNote(const TProject& song, TSeqState& state, int track, TSeqActions& out);
// One tick of note track t's strum timer.
void StrumTick(const TProject& song, TSeqState& state, int track, TSeqActions& out);
// A Stop cell of note track t, or a stop of the track: its notes off on every channel it used.
void StopNoteTrack(TSeqState& state, const TProject& song, int track, TSeqActions& out);

// Beat track t's voice for a Beat cell, and for a Stop cell.
void MixBeat(const TProject& song, const TSeqState& state, int track, TSeqActions& out);
void StopBeat(const TProject& song, int track, TSeqActions& out);

// End every running strum (Stop, Pause, Silence).
void EndStrums(TSeqState& state, TSeqActions& out);
// Note tracks 1..4 off, then the keyboards reset.
void Stp1_4(TSeqState& state, const TProject& song, TSeqActions& out);
// Every note off: strums ended, Stp1_4, All Notes Off on channels 1..16. Pause uses this.
void SilenceNotes(TSeqState& state, const TProject& song, TSeqActions& out);
// SilenceNotes, then every beat-track sample stopped.
void Silence(TSeqState& state, const TProject& song, TSeqActions& out);

}  // namespace qv
