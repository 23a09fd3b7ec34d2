#pragma once
// The command line's export modes, run before any window, display or sound server:
//   quintavel --export-midi OUT.mid PROJECT.qvy
//   quintavel --export-karaoke OUT.kar PROJECT.qvy --audio-file FILE
//   quintavel --help
// Exit status 0 on success; on failure the message on stderr, status 1 (2 for a wrong command
// line), and nothing under OUT.
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Threads: GUI (the process's main thread, before any window)
// nullopt when the arguments ask for no export (the window starts); else the exit status.
std::optional<int> RunExportCommand(const std::vector<std::string>& args);

}  // namespace qv
