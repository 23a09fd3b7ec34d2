/*
 * Turns the code of a sound-file fault into the words shown to the user. Most codes have fixed
 * words; system and library faults pass on the text that came with the error, and the rate faults
 * put their numbers into the sentence. It keeps no state.
 */
#include "soundfile/soundfile_messages.h"

#include "soundfile/piece_map.h"
#include "song/regular_file.h"

namespace qv {

// The message spells its 64 MB out as text, so it cannot follow the constant: changing the bound
// stops the build here until both agree.
static_assert(TPieceMap::kMostDamageBytes == 64 << 20, "kNoSoundInReach names the bound");

std::string AudioFileReason(const TAudioFileError& error) {
  using E = EAudioFileError;
  switch (error.Code) {
    case E::None: return {};
    case E::System:
    case E::Library: return error.Reason;
    case E::TooLarge: return kFileTooLargeReason;
    case E::NotAudioFile: return "not an audio file";
    case E::DecoderNotLoaded: return "the WMA decoder could not be loaded: " + error.Reason;
    case E::NotReadable: return "not a readable audio file";
    case E::NoSound: return "no sound in the file";
    case E::NoSoundInReach: return kNoSoundInReach;
    case E::CannotDecode: return "the sound cannot be decoded";
    case E::CannotConvert: return "the sound cannot be converted";
    case E::OutOfMemory: return "out of memory";
    case E::RateOutOfRange:
      return "its sample rate of " + std::to_string(static_cast<long long>(error.Rate)) + " Hz is outside " +
             std::to_string(int(kMinFileRate)) + " to " + std::to_string(int(kMaxFileRate)) + " Hz";
    case E::HeaderRateZero: return "its header gives a sample rate of 0 Hz: there is no sound to play";
    case E::HeaderRateTooHigh:
      return "its header gives a sample rate of " + std::to_string(error.Rate) + " Hz, far beyond any sound's";
    case E::HeaderNoChannels: return "its header gives no sound channels";
    case E::NotNumbers: return kSamplesNotNumbers;
    case E::NoResampler: return "the resampler could not be set up";
  }
  // Reached only by a value that no case names; the error's own text is then all there is to tell.
  return error.Reason;
}

}  // namespace qv
