#pragma once
// libsndfile refuses a WAV file whose header gives an impossible rate or channel count in words
// meant for programmers; this reads the header itself to say what is wrong.
#include <string>

namespace qv {

// Threads: any; no state
// The header's fault in words ("its header gives ..."), or empty when the file at fd is no RIFF
// WAVE file or its format chunk looks sound. Reads through pread: fd's position is kept.
std::string WavHeaderProblem(int fd);

}  // namespace qv
