#pragma once
// Whether a file is a WAV sound that the beat-track sampler can play.
#include <optional>
#include <string>

namespace qv {

// Threads: any; no state
// nullopt when the file opens as a WAV sound with at least one channel; otherwise the message
// the user sees.
std::optional<std::string> CheckWavFile(const std::string& path);

}  // namespace qv
