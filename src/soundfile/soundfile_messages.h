#pragma once
// The words of every sound-file reader's fault, in one place.
#include <string>

#include "soundfile/audio_file_error.h"

namespace qv {

// Why a float file whose samples hold NaN or infinity is refused (they would play at full scale).
inline constexpr const char* kSamplesNotNumbers = "the file holds samples that are not numbers";
// Why an MP3 or WMA file has no sound: damage before it runs on further than the search goes.
inline constexpr const char* kNoSoundInReach = "it is damaged: no sound in its first 64 MB";

// The reason in words, as a message goes on with it in parentheses (empty for none).
std::string AudioFileReason(const TAudioFileError& error);

}  // namespace qv
