#pragma once
// Reading a project file into a new song. Everything is validated before the caller's song
// changes: the loader returns a new TProject (or what went wrong) and the caller swaps it in.
//
// The window's part of a load: ReadProjectFile (or LoadProjLines on an image of its own); on an
// error show ProjectMessage(Error) and change nothing; else CheckNamedFiles for the missing files,
// then walk LoadSteps(mode) to set the controls and run their handlers from the loaded song.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "project/project_error.h"
#include "project/project_layout.h"
#include "project/project_writer.h"
#include "song/song_types.h"

namespace qv {

// Open: a project chosen by the user, the start-up project or the demo. BeatPreset: only the
// tempo, the beat tracks, the drum balance, the beat cells and the arrangement are taken.
// Undo: a snapshot, taken like an open.
enum class ELoadMode { Open, BeatPreset, Undo };

struct TLoadedProject {
  TProject Song;            // the song to swap in
  TProjDeviceLines Device;  // lines 1-29 as the file holds them; only 22-24 apply (open, undo)
  TProjLines Lines;         // the file's line image, kept after a successful load
};

struct TProjLoadResult {
  std::optional<TLoadedProject> Project;
  TProjectError Error;  // InvalidFile, or the line that failed, or why the file was not read
  bool Ok() const { return Project.has_value(); }
};

// Applies a line image to a copy of current. In the open and undo modes current is the song
// the close and reset left; in beat-preset mode it is the song the preset goes into and whose
// note tracks, note cells, channels, lyrics and audio file stay. Out-of-range values are
// clamped to their control's range; a Note cell whose caption is no note 12..128 becomes an
// Empty cell of its track; loaded Note cells take their track's key index as per-step key;
// the keyboard sliders show the loaded keyboard channel's settings; slot colours follow the
// stopped strip (slot 1 current, the others by caption).
TProjLoadResult LoadProjLines(const TProjLines& lines, const TProject& current, ELoadMode mode);

// The lines of a project file; nullopt with why in error when the path is refused
// (OpenNameInvalid), the file cannot be read (CannotOpen: a FIFO, device or directory included)
// or is far too large to be one (InvalidFile).
std::optional<TProjLines> ReadProjectLines(const std::filesystem::path& file, TProjectError& error);

// Reads the file and loads it. A path with CR, LF or NUL, an unreadable file, a file of another
// first line or length and a malformed number are refused with their code.
TProjLoadResult ReadProjectFile(const std::filesystem::path& file, const TProject& current, ELoadMode mode);

// The files a loaded song names that are missing, in line order, with the song mended as the
// loader leaves it: a missing wave file leaves its beat track without one (WaveNotFound); the
// audio file (open and undo modes) is dropped when missing (AudioNotFound) or of another kind
// (AudioFormatInvalid); a missing lyrics file (LyricsNotFound) keeps its name. exists tests a
// path.
std::vector<TProjectError> CheckNamedFiles(TProject& song, ELoadMode mode,
                                         const std::function<bool(const std::string&)>& exists);

// A beat track whose wave file is missing: the track is left without one (and with its default
// drum where it kept none) and WaveNotFound is returned.
std::optional<TProjectError> DropMissingWave(TProject& song, int track,
                                             const std::function<bool(const std::string&)>& exists);

// ".wav", ".wave", ".wma", ".mp3" or ".ogg", in any case.
bool IsAudioFileExtension(const std::string& path);

}  // namespace qv
