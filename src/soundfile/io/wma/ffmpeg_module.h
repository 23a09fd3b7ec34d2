#pragma once
// The WMA decoder lives in a module of its own (quintavel-ffmpeg.so, see platform/modules.h),
// loaded on the first WMA file: FFmpeg's libraries and the hundred more they bring took longer
// to load than all the rest of the program, and WMA is the only format that needs them.
#include <cstdint>
#include "soundfile/audio_file_error.h"

namespace qv {

// Threads: any (the module loads once)
class IAudioSource;

inline constexpr const char* kFfmpegModuleName = "quintavel-ffmpeg.so";
inline constexpr const char* kFfmpegOpenSymbol = "QvFfmpegOpen";

// The module's entry point: a source reading the open descriptor fd (size bytes at the time of
// opening; the caller keeps it open for the source's life), or null with the reason in error.
// sibling: null, or a source of the same file from this module, which shares its seek index
// with the new one; both are then used from one thread.
using TFfmpegOpen = IAudioSource* (*)(int fd, std::int64_t size, IAudioSource* sibling, TAudioFileError* error);

}  // namespace qv
