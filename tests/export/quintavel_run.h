#pragma once
// The program run as a user runs it from a shell in a test's folder: its output and exit status.
#include <cstdlib>
#include <string>

#include "command_output.h"
#include "temp_dir.h"

namespace qvtest {

struct TRun {
  int status = -1;
  std::string output;
};

// The program with no display, no Wayland and a sound server that is not there; env adds
// variables ("LV2_PATH=...").
inline TRun Quintavel(const TempDir& dir, const std::string& args, const std::string& env = {}) {
  const std::string cmd =
      "cd '" + dir.path().string() +
      "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PULSE_SERVER=unix:/nonexistent "
      "JACK_NO_START_SERVER=1 " +
      env + " '" QV_QUINTAVEL "' " + args + " 2>&1; echo \"status=$?\"";
  TRun run;
  run.output = CommandOutput(cmd);
  const std::size_t at = run.output.rfind("status=");
  if (at != std::string::npos) run.status = std::atoi(run.output.c_str() + at + 7);
  return run;
}

}  // namespace qvtest
