#pragma once
// libsndfile refuses a WAV file whose header gives an impossible rate or channel count in words
// meant for programmers; this reads the header itself to say what is wrong.
#include "soundfile/audio_file_error.h"

namespace qv {

// Threads: any; no state
// The header's fault (HeaderRateZero, HeaderRateTooHigh, HeaderNoChannels), or None when the
// file at fd is no RIFF WAVE file or its format chunk looks sound. Reads through pread: fd's
// position is kept.
TAudioFileError WavHeaderProblem(int fd);

}  // namespace qv
