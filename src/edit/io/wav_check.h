#pragma once
// Whether a file is a WAV sound that the beat-track sampler can play.
#include <string>

#include "edit/edit_messages.h"

namespace qv {

// Threads: any; no state
// None when the file opens as a WAV sound with at least one channel; otherwise what is wrong
// (WavProblemMessage's words).
TWavProblem CheckWavFile(const std::string& path);

}  // namespace qv
