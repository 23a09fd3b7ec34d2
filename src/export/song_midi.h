#pragma once
// The song as a Standard MIDI File (format 1, 960 ticks a quarter), from the events Play sends:
// - track 1: the song's name, its tempo (tenths of a beat a minute, to the microsecond a
//   quarter) and 4/4; in a karaoke file also the "@K"/"@V"/"@I" headers;
// - a karaoke file's "Words" track: "@T" and the song's name, then one text event an entry;
// - one track a note track that sent notes, on its channel: that channel's settings at tick 0,
//   then its messages; an All Notes Off is preceded by a note-off of each note it ends, so that
//   editors that ignore it see where a note stops;
// - one track for the beat tracks on channel 10; a beat track that plays a WAV sample is given
//   the drum it returns to without its file, at the sample's start;
// - every track ends at the song's end (the Stop, with its silence), the words at their last.
// A song with nothing to play is a file of the first track alone.
#include <cstdint>
#include <string>
#include <vector>

#include "song/song_types.h"

namespace qv {

struct TKarLyric {
  std::int64_t TimeUs = 0;  // from Play
  std::string Text;         // as written: markers in place, in the file's encoding
};

struct TSongMidi {
  std::string Bytes;
  bool OnceThrough = false;  // no repeat count: written once through its arrangement
  bool SampleDrums = false;  // a beat track's sample was written as its drum note
  std::int64_t EndUs = 0;
};

// lyrics null: a plain MIDI file; else a karaoke file with these words.
TSongMidi SongMidiFile(const TProject& song, const std::string& nameUtf8,
                       const std::vector<TKarLyric>* lyrics = nullptr);

// Text for a karaoke file: Windows-1252, the 8-bit encoding karaoke players read, when every
// character has a place in it; otherwise UTF-8 as it is.
bool FitsWindows1252(const std::string& utf8);
std::string ToWindows1252(const std::string& utf8);  // characters without a place become '?'

}  // namespace qv
