#pragma once
// Playback state of the sequencer, kept apart from the song. Guarded by SongLock().
#include <array>
#include <cstdint>
#include <vector>

#include "song/song_types.h"

namespace qv {

constexpr int kStepStopped = 20;  // StepNr while Stop runs: a tick in flight plays nothing

// Voice of one note track: what it sounds and where its note-offs go.
struct TNoteVoice {
  int Note = 0;  // the note field: cell note, then raised through the chord
  int Key = 0;   // key index of the cell in play (the track setting is left alone)
  int Add1 = 4;  // chord intervals from the key
  int Add2 = 3;
  std::uint16_t Sounding = 0;  // bit c-1: this track started notes on channel c
  bool Strumming = false;
  int StrumCount = 0;    // chord note the next strum tick sends
  int StrumChannel = 1;  // channel of the chord being strummed
};

struct TSeqState {
  bool Stoppa = false;
  bool SeqStop = false;
  int StepNr = 0;     // 0 ready, 1..16 the step to play, 20 stopping
  int Lnr = 0;        // box in play 1..8, 0 none
  int PlayedBox = 1;  // slot in play 1..65
  int PlydSBxs = 0;
  int TotPlydSBxs = 0;
  int ShowTrack = 1;  // note track whose notes the keyboards show
  std::array<TNoteVoice, kNoteTracks> Voices{};
  TNoteVoice& Voice(int track) { return Voices[track - 1]; }
};

// What one tick decided, in order; sent after the song lock is released.
enum class SeqOp : std::uint8_t {
  NoteOn,       // a channel, b note, c velocity
  NoteOff,      // a channel, b note, c velocity
  AllNotesOff,  // a channel
  SampleStart,  // a track
  SampleStop,   // a track
  StrumStart,   // a track, b gap ms
  StrumStop,    // a track
  ResetKeys,
  ShowNote,     // a note
  NoteCaption,  // a note
  StepShown,    // a box, b step
  SlotInPlay,   // a slot
  EntryCursor,  // a track, b box, c step
  Counted,      // a TotPlydSBxs
};

struct TSeqAction {
  SeqOp Op;
  int A = 0;
  int B = 0;
  int C = 0;
  int Track = 0;  // the track whose voice decided it (1..12); 0 for the transport's own
};

using TSeqActions = std::vector<TSeqAction>;

}  // namespace qv
