#pragma once
// The words of the audio subsystem's messages (track 0, the beat samples, the engine), in one place.
#include <cstdint>
#include <string>

#include "audio/engine_error.h"
#include "audio/sample_file_error.h"
#include "audio/synth_error.h"
#include "audio/track0_rules.h"
#include "soundfile/soundfile_messages.h"

namespace qv {

inline constexpr const char* kFileNotExists = "File name not exists!";
inline constexpr const char* kInvalidAudioFormat = "The selected file has an invalid file format.";
inline constexpr const char* kAudioTooShort = "Audio file is too short";
// Why a file skips: stretches of it that cannot be decoded were left out.
inline constexpr const char* kFileDamaged = "the file is damaged";
// Why a file ends early: damage longer than the search for its sound goes. The reason goes on
// with the place, FileCutOffReason's.
inline constexpr const char* kFileCutOff = "the file is damaged and cut off at ";
inline constexpr const char* kFileEndsEarly = "the file ends before its length";
inline constexpr const char* kFileUnseekable = "the file cannot be read from there";

// The file (error.File) could not be opened, with the reason in words.
std::string AudioUnreadableMessage(const TAudioFileError& error);
// kAudioTooShort, with the file's name and its length.
std::string AudioTooShortMessage(const std::string& path, std::int64_t frames);
// kFileCutOff with the place, frame of a file at rate frames a second, as m:ss.hh.
std::string FileCutOffReason(std::int64_t frame, double rate);
// The problem's reason in words (empty for none).
std::string PlayProblemReason(const TPlayProblem& problem);
// What went wrong while the file played: samples that are no numbers play as silence, a damaged
// file skips what cannot be read, a file that cannot be read further ends there.
std::string AudioPlayProblemMessage(const std::string& path, const TPlayProblem& problem);

// Why a beat track's sample was not loaded, naming its file.
std::string SampleFileMessage(const TSampleFileError& error);

// Why the output stream did not open, as the device messages go on with it.
std::string EngineErrorText(const TEngineError& error);

// Shown once when device 0's SoundFont did not load: the path, the reason and how to name another.
std::string SoundFontFailedMessage(const std::string& path, const std::string& reason);
// Why the synthesiser is silent, as the user reads it (empty for none).
std::string SynthMessage(const TSynthError& error);

}  // namespace qv
