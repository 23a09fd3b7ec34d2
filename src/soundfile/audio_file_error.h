#pragma once
// What went wrong opening or reading a sound file, as the readers find it: a code with its data.
// The words are AudioFileReason's (soundfile_messages.h); nothing reads a code back out of them.
#include <cstdint>
#include <string>
#include <utility>

namespace qv {

// Rates of real sound files. Beyond them a header is damaged: far above, the resampler would build
// a filter of millions of taps; far below, a few bytes would stretch to hours of sound.
inline constexpr double kMinFileRate = 1000;
inline constexpr double kMaxFileRate = 768000;

enum class EAudioFileError {
  None,
  System,             // Reason: the system's words (strerror, or regular_file.h's worded like it)
  Library,            // Reason: the decoder library's words (libsndfile, mpg123; strerror when
                      // no descriptor could be made for it)
  TooLarge,           // beyond the bound a reader takes
  NotAudioFile,       // an extension no reader serves
  DecoderNotLoaded,   // Reason: the module loader's words
  NotReadable,        // the container cannot be read
  NoSound,            // no sound stream, channel or rate in it
  NoSoundInReach,     // damage before any sound, longer than the search for it
  CannotDecode,       // the decoder refuses the sound
  CannotConvert,      // the sound's layout cannot be converted to float, or changes midway
  OutOfMemory,
  RateOutOfRange,     // Rate: the sound's rate, outside kMinFileRate..kMaxFileRate
  HeaderRateZero,     // a WAV header's rate of 0 Hz
  HeaderRateTooHigh,  // Rate: a WAV header's rate far beyond any sound's
  HeaderNoChannels,   // a WAV header's 0 channels
  NotNumbers,         // float samples that are NaN or infinite
  NoResampler,        // the stream's resampler could not be set up
};

struct TAudioFileError {
  TAudioFileError() = default;
  TAudioFileError(EAudioFileError code, std::string reason = {}, std::int64_t rate = 0)
      : Code(code), Reason(std::move(reason)), Rate(rate) {}
  EAudioFileError Code = EAudioFileError::None;
  std::string File;        // the path, where the reader was given one
  std::string Reason;      // System, Library, DecoderNotLoaded: the words the system gave
  std::int64_t Rate = 0;   // RateOutOfRange, HeaderRateTooHigh
  explicit operator bool() const { return Code != EAudioFileError::None; }
  // This error, naming file.
  TAudioFileError In(std::string file) && {
    File = std::move(file);
    return std::move(*this);
  }
};

}  // namespace qv
