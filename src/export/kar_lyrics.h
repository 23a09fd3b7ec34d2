#pragma once
// The lyrics timing data as a karaoke file's words: each timed entry (a syllable, a word or a
// row) at the time the karaoke display selects it, with the markers karaoke players read:
// "\" before the first entry (a new page), "/" before an entry that starts a line.
#include <cstdint>
#include <vector>

#include "export/song_midi.h"
#include "lyrics/lyrics_file.h"

namespace qv {

// The display selects an entry once the audio file's position plus the sync offset has
// passed the entry's position, one entry after the other; the audio file starts with Play.
std::vector<TKarLyric> KaraokeLyrics(const TTimingData& data, double audioRate, std::int64_t syncFrames);

}  // namespace qv
