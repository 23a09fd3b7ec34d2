#pragma once
// The words of the sound-server client's messages, in one place.
#include <string>

#include "soundserver/stream_error.h"

namespace qv {

// Why the stream did not open, as the user reads it (empty for none).
std::string StreamErrorMessage(const TStreamError& error);

}  // namespace qv
