#pragma once
// The song as a Standard MIDI File (format 1, 960 ticks a quarter), from the events Play sends,
// on a sequencer's grid: a step is a sixteenth (240 ticks), box 1 step 1 of the first pass is
// tick 0 on the first bar line (Play's lead-in is left out), and every event sits at its step's
// tick plus its offset within the step. The tempo is Play's own: four of its whole-millisecond
// steps a quarter, so that the file's seconds are Play's.
// - track 1: the song's name, its tempo and 4/4; in a karaoke file also the "@K"/"@V"/"@I"
//   headers;
// - a karaoke file's "Words" track: "@T" and the song's name, then one text event an entry, at
//   its place against the steps (an entry due before the first step at tick 0);
// - one track a note track that sent notes, on its channel: that channel's settings at tick 0,
//   then its messages; an All Notes Off is preceded by a note-off of each note it ends, so that
//   editors that ignore it see where a note stops;
// - one track for the beat tracks on channel 10; a beat track that plays a WAV sample is given
//   the drum it returns to without its file, at the sample's start;
// - the Stop's silence at its step's tick; every track ends a step later, at the end of the
//   step the Stop falls on (the words at their last, if later).
// A song with nothing to play is a file of the first track alone.
#include <cstdint>
#include <string>
#include <vector>

#include "export/smf.h"
#include "song/song_types.h"

namespace qv {

inline constexpr int kMidiTicksPerStep = kSmfTicksPerQuarter / 4;

// The file's tempo: microseconds a quarter note of four steps of Play's step period.
std::int64_t StepMicrosPerQuarter(int intervalMs);
// The nearest tick of a place offsetUs after step `step` (0: the first step played), a step
// lasting stepUs; a place before the first step is tick 0.
std::int64_t StepTick(std::int64_t step, std::int64_t offsetUs, std::int64_t stepUs);

struct TKarLyric {
  std::int64_t TimeUs = 0;  // from the press of Play
  std::string Text;         // as written: markers in place, in the file's encoding
};

struct TSongMidi {
  std::string Bytes;
  bool OnceThrough = false;  // no repeat count: written once through its arrangement
  bool SampleDrums = false;  // a beat track's sample was written as its drum note
  std::int64_t EndUs = 0;    // the file's length: to the end of the step of the Stop
};

// lyrics null: a plain MIDI file; else a karaoke file with these words.
TSongMidi SongMidiFile(const TProject& song, const std::string& nameUtf8,
                       const std::vector<TKarLyric>* lyrics = nullptr);

// Text for a karaoke file: Windows-1252, the 8-bit encoding karaoke players read, when every
// character has a place in it; otherwise UTF-8 as it is.
bool FitsWindows1252(const std::string& utf8);
std::string ToWindows1252(const std::string& utf8);  // characters without a place become '?'

}  // namespace qv
