#pragma once
// Writing the song's MIDI and karaoke files: written beside and renamed into place, so nothing
// half-written is ever left under the chosen name and an old file stays until the new one is
// whole. Each returns None on success, else what went wrong.
#include <cstdint>
#include <filesystem>
#include <string>

#include "export/export_error.h"
#include "export/song_midi.h"
#include "lyrics/lyrics_file.h"
#include "song/song_types.h"

namespace qv {

// Threads: GUI
// The song's name in the files: the project file's name without its extension.
std::string SongNameOf(const std::string& projectFile);

TExportError ExportMidiFile(const TProject& song, const std::string& name, const std::filesystem::path& out,
                           TSongMidi* written = nullptr);

// The timed lyrics the program finds beside an audio file (its ".skar" timing file, checked
// against the audio file's length), with the audio file's rate. knownFrames: the length as the
// player counted it; -1 counts it here (an MP3 or Ogg file is read through once).
struct TTimedLyrics {
  TTimingData Data;
  double Rate = 0;
};
TExportError LoadTimedLyrics(const std::filesystem::path& audio, TTimedLyrics& lyrics,
                            std::int64_t knownFrames = -1);

TExportError ExportKaraokeFile(const TProject& song, const std::string& name, const TTimedLyrics& lyrics,
                              std::int64_t syncFrames, const std::filesystem::path& out,
                              TSongMidi* written = nullptr);

}  // namespace qv
