#pragma once
// The command line's export modes, run before any window, display or sound server:
//   quintavel --export-midi OUT.mid PROJECT.qvy
//   quintavel --export-karaoke OUT.kar PROJECT.qvy --audio-file FILE
//   quintavel --export-audio OUT.wav|.flac|.ogg PROJECT.qvy [--audio-file FILE] [--rate 44100|48000]
//             [--jobs N] [--effect PLUGIN [--effect-param NAME=VALUE]...]
// The command line itself is read in one place (app/ui/command_line.h); here each mode checks
// its values and runs. Exit status 0 on success; on failure the message on stderr, status 1
// (2 for a wrong command line), and nothing under OUT.
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Threads: GUI (the process's main thread, before any window)
struct TExportRequest;

struct TExportMode {
  const char* Flag;   // "--export-midi"
  const char* Value;  // the name of its value in the help, "OUT.mid"
  const char* Usage;  // its whole command after the program's name
  const char* Help;   // what it writes, one line of the help
  bool TakesAudioFile, TakesRate, TakesJobs, TakesEffect;
  int (*Run)(const TExportRequest&);  // the exit status
};

// The modes in the order the help lists them.
const std::vector<TExportMode>& ExportModes();

// One export as the command line asked for it.
struct TExportRequest {
  const TExportMode* Mode = nullptr;
  std::string Out, Project;
  std::optional<std::string> AudioFile, Rate, Jobs;
  std::optional<std::string> Effect;      // track 0's effect: an LV2 URI, or a plug-in's path
  std::vector<std::string> EffectParams;  // "NAME=VALUE", as given
};

}  // namespace qv
