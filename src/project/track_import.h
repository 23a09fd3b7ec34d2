#pragma once
// Taking one track out of a project line image into the same track of a song: the core of the
// track import. Like the loader it validates first and returns a new song.
#include <optional>
#include <string>

#include "project/project_error.h"
#include "project/project_layout.h"
#include "song/song_types.h"

namespace qv {

struct TTrackImportResult {
  std::optional<TProject> Song;
  TProjectError Error;  // InvalidFile or the malformed number
  bool Ok() const { return Song.has_value(); }
};

// Track 1..12 of the image into a copy of current: for a note track its channel's program,
// volume, pan and modulation, and its block; for a beat track its wave file ("0": none) and its
// block; for both the volume slider, solo and mute by the toggle rule, and the 128 cells (beat
// cells only their colour). Values are clamped to their ranges; manual entry is off, a note
// track's channel is its number, loaded Note cells take the track's key index.
TTrackImportResult ImportTrackLines(const TProjLines& lines, const TProject& current, int track);

}  // namespace qv
