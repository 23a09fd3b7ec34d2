#include "export/io/export_cli.h"
#include "export/io/cli_status.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/prop_file.h"
#include "export/io/audio_export_command.h"
#include "export/io/midi_export.h"
#include "platform/folders.h"
#include "project/project_loader.h"
#include "export/export_messages.h"
#include "project/project_messages.h"
#include "song/text_lines.h"

namespace qv {
namespace {

struct TCommand {
  std::string Mode, Out, Project, AudioFile;
};

struct TMode {
  const char* Flag;
  const char* Usage;
  std::function<int(const TCommand&)> Run;
};


void Done(const TCommand& c, const TSongMidi& written) {
  if (!::isatty(STDERR_FILENO)) return;
  const long long s = written.EndUs / 1000000;
  std::fprintf(stderr, "quintavel: wrote %s (%lld:%02lld%s)\n", c.Out.c_str(), s / 60, s % 60,
               written.OnceThrough ? ", once through the arrangement: the song has no repeat count" : "");
}

// The project as the window opens it, the messages of the files it names on stderr.
std::optional<TProject> LoadSong(const TCommand& c, std::string& error) {
  TProjLoadResult r = ReadProjectFile(c.Project, TProject(), ELoadMode::Open);
  if (!r.Ok()) {
    error = ProjectMessage(r.Error);
    return std::nullopt;
  }
  TProject song = std::move(r.Project->Song);
  const auto exists = [](const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
  };
  for (const TProjectError& m : CheckNamedFiles(song, ELoadMode::Open, exists))
    std::fprintf(stderr, "quintavel: %s\n", ProjectMessage(m).c_str());
  return song;
}

// The sync offset of the lyrics in the user's properties, as the window starts with it.
std::int64_t PropertiesSync() {
  const std::optional<TLines> lines = ReadLines(PropertiesFile(), nullptr, kMaxPropFileBytes);
  if (!lines || !IsValidPropLines(*lines)) return 0;
  return ReadPropSettings(*lines).ASyncPos;
}

int ExportMidi(const TCommand& c) {
  std::string error;
  const std::optional<TProject> song = LoadSong(c, error);
  if (!song) return CliFail(error);
  TSongMidi written;
  if (error = ExportMessage(ExportMidiFile(*song, SongNameOf(c.Project), c.Out, &written)); !error.empty())
    return CliFail(error);
  Done(c, written);
  return 0;
}

int ExportKaraoke(const TCommand& c) {
  std::string error;
  const std::optional<TProject> song = LoadSong(c, error);
  if (!song) return CliFail(error);
  const std::string audio = c.AudioFile.empty() ? song->Track0.OrigFile : c.AudioFile;
  if (audio.empty())
    return CliFail("--export-karaoke needs the audio file of the timed lyrics (--audio-file FILE).", 2);
  TTimedLyrics lyrics;
  if (error = ExportMessage(LoadTimedLyrics(audio, lyrics)); !error.empty()) return CliFail(error);
  TSongMidi written;
  error = ExportMessage(ExportKaraokeFile(*song, SongNameOf(c.Project), lyrics, PropertiesSync(), c.Out, &written));
  if (!error.empty()) return CliFail(error);
  Done(c, written);
  return 0;
}

const std::vector<TMode>& Modes() {
  static const std::vector<TMode> modes = {
      {"--export-midi", "--export-midi OUT.mid PROJECT.qvy", ExportMidi},
      {"--export-karaoke", "--export-karaoke OUT.kar PROJECT.qvy --audio-file FILE", ExportKaraoke},
  };
  return modes;
}

void PrintHelp() {
  std::printf("Usage: quintavel [PROJECT.qvy]\n");
  for (const TMode& m : Modes()) std::printf("       quintavel %s\n", m.Usage);
  std::printf("\n%s", kAudioExportUsage);
  std::printf(
      "\nWithout options the window opens. The export modes write the song of PROJECT.qvy as\n"
      "Play from the start sends it, until the song stops by itself (a song without a repeat\n"
      "count: once through its arrangement), with no window, display or sound server:\n"
      "  --export-midi      a Standard MIDI File (format 1)\n"
      "  --export-karaoke   a MIDI karaoke file with the timed lyrics found beside FILE\n"
      "Exit status 0 on success; on failure the message on stderr and a non-zero status.\n");
}

}  // namespace

std::optional<int> RunExportCommand(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--help" || args[i] == "-h") {
      PrintHelp();
      return 0;
    }
  if (args.size() < 2) return std::nullopt;
  const TMode* mode = nullptr;
  for (const TMode& m : Modes())
    if (args[1] == m.Flag) mode = &m;
  if (!mode) {
    if (args[1].rfind("--export", 0) == 0) return CliFail("unknown mode " + args[1] + " (see --help)", 2);
    return std::nullopt;
  }
  TCommand c;
  c.Mode = args[1];
  std::vector<std::string> plain;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--audio-file") {
      if (i + 1 >= args.size()) return CliFail("--audio-file needs a file name (see --help)", 2);
      c.AudioFile = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      return CliFail("unknown option " + args[i] + " (see --help)", 2);
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 2) return CliFail(std::string("usage: quintavel ") + mode->Usage, 2);
  c.Out = plain[0];
  c.Project = plain[1];
  return mode->Run(c);
}

}  // namespace qv
