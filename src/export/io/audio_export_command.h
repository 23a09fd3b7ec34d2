#pragma once
// quintavel --export-audio OUT.wav|.flac|.ogg PROJECT.qvy [--audio-file FILE] [--rate 44100|48000]
//           [--effect PLUGIN [--effect-param NAME=VALUE]...]:
// the song written as the menu item writes it, with no window, display or sound server.
#include "export/io/export_cli.h"

namespace qv {

// Threads: GUI (the process's main thread, before any window)
// The command's exit status.
int RunAudioExportCommand(const TExportRequest& request);

}  // namespace qv
