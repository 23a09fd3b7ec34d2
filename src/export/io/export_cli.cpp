/*
 * Holds the table of the command line's export modes and the handlers for the MIDI and karaoke
 * ones; the sound file mode is handled by RunAudioExportCommand. Both handlers load the project,
 * write the file and report through standard error, returning the process's exit status. Errors
 * travel as text, where an empty string means success.
 */
#include "export/io/export_cli.h"
#include "export/io/cli_status.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "project/prop_file.h"
#include "export/io/audio_export_command.h"
#include "export/io/midi_export.h"
#include "platform/folders.h"
#include "project/project_loader.h"
#include "export/export_messages.h"
#include "project/project_messages.h"
#include "song/text_lines.h"

namespace qv {
namespace {

// Says nothing unless standard error is a terminal, so a script gets output only for problems. The
// time is cut to whole seconds: an EndUs of 125400000 gives 125 s, shown as 2:05.
void Done(const TExportRequest& c, const TSongMidi& written) {
  if (!::isatty(STDERR_FILENO)) return;
  const long long s = written.EndUs / 1000000;
  std::fprintf(stderr, "quintavel: wrote %s (%lld:%02lld%s)\n", c.Out.c_str(), s / 60, s % 60,
               written.OnceThrough ? ", once through the arrangement: the song has no repeat count" : "");
}

// The project as the window opens it, the messages of the files it names on stderr.
std::optional<TProject> LoadSong(const TExportRequest& c, std::string& error) {
  // A project that cannot be read leaves its message in error and returns nothing; the caller
  // prints it.
  TProjLoadResult r = ReadProjectFile(c.Project, TProject(), ELoadMode::Open);
  if (!r.Ok()) {
    error = ProjectMessage(r.Error);
    return std::nullopt;
  }
  TProject song = std::move(r.Project->Song);
  // The error_code overload does not throw, so a path that cannot be examined counts as missing,
  // as does a folder.
  const auto exists = [](const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
  };
  // A missing file is reported but does not stop the export.
  for (const TProjectError& m : CheckNamedFiles(song, ELoadMode::Open, exists))
    std::fprintf(stderr, "quintavel: %s\n", ProjectMessage(m).c_str());
  return song;
}

// The sync offset of the lyrics in the user's properties, as the window starts with it.
std::int64_t PropertiesSync() {
  // Without a properties file, or with one that is not valid, the offset is 0 and no message is
  // given; the export goes on.
  const std::optional<TLines> lines = ReadLines(PropertiesFile(), nullptr, kMaxPropFileBytes);
  if (!lines || !IsValidPropLines(*lines)) return 0;
  return ReadPropSettings(*lines).ASyncPos;
}

int ExportMidi(const TExportRequest& c) {
  std::string error;
  const std::optional<TProject> song = LoadSong(c, error);
  if (!song) return CliFail(error);
  TSongMidi written;
  // The message is empty on success, so this one test covers the write; written is then used for
  // the closing line.
  if (error = ExportMessage(ExportMidiFile(*song, SongNameOf(c.Project), c.Out, &written)); !error.empty())
    return CliFail(error);
  Done(c, written);
  return 0;
}

int ExportKaraoke(const TExportRequest& c) {
  std::string error;
  const std::optional<TProject> song = LoadSong(c, error);
  if (!song) return CliFail(error);
  // The option wins over the project's own file. If neither names one, the command line is at
  // fault, hence status 2 rather than 1.
  const std::string audio = c.AudioFile.value_or(song->Track0.OrigFile);
  if (audio.empty())
    return CliFail("--export-karaoke needs the audio file of the timed lyrics (--audio-file FILE).", 2);
  TTimedLyrics lyrics;
  // The lyrics are loaded before the export is called, so a failure here leaves c.Out untouched.
  if (error = ExportMessage(LoadTimedLyrics(audio, lyrics)); !error.empty()) return CliFail(error);
  TSongMidi written;
  error = ExportMessage(ExportKaraokeFile(*song, SongNameOf(c.Project), lyrics, PropertiesSync(), c.Out, &written));
  if (!error.empty()) return CliFail(error);
  Done(c, written);
  return 0;
}

}  // namespace

// Each entry joins a mode's option, its help texts, four switches and its handler. The first
// switch is set for the two modes that accept --audio-file, and all four for the sound file mode.
// A new mode needs an entry here and a handler that takes the request and returns the exit status.
const std::vector<TExportMode>& ExportModes() {
  // Built once, on the first call, and kept until the program ends, so callers may hold the
  // reference.
  static const std::vector<TExportMode> modes = {
      {"--export-midi", "OUT.mid", "--export-midi OUT.mid PROJECT.qvy",
       "Write the song as a Standard MIDI File (format 1).", false, false, false, false, ExportMidi},
      {"--export-karaoke", "OUT.kar", "--export-karaoke OUT.kar PROJECT.qvy --audio-file FILE",
       "Write a MIDI karaoke file with the timed lyrics found beside the audio FILE (by default the "
       "project's audio file).",
       true, false, false, false, ExportKaraoke},
      {"--export-audio", "OUT",
       "--export-audio OUT.wav|.flac|.ogg PROJECT.qvy [--audio-file FILE] [--rate 44100|48000] "
       "[--jobs N] [--effect PLUGIN [--effect-param NAME=VALUE]...]",
       "Write the song with its audio file as a sound file: WAV 16-bit, FLAC or Ogg Vorbis by the extension "
       "of OUT; a song longer than 4 hours is refused.",
       true, true, true, true, RunAudioExportCommand},
  };
  return modes;
}

}  // namespace qv
