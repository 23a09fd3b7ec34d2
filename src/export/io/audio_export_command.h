#pragma once
// quintavel --export-audio OUT.wav|.flac|.ogg PROJECT.qvy [--audio-file FILE] [--rate 44100|48000]:
// the song written as the menu item writes it, with no window, display or sound server.
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Threads: GUI (the process's main thread, before any window)
// The command's status when args (argv, the program first) ask for it; nullopt otherwise.
std::optional<int> RunAudioExportCommand(const std::vector<std::string>& args);
// The --help lines of the audio export.
extern const char* const kAudioExportUsage;

}  // namespace qv
