#pragma once
// How the export modes of the command line end: the message on standard error and the status
// (1 a failed export, 2 a wrong command line).
#include <cstdio>
#include <string>

namespace qv {

// Threads: GUI (the process's main thread, before any window)
inline int CliFail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "quintavel: %s\n", message.c_str());
  return status;
}

}  // namespace qv
