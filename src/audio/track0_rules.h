#pragma once
// The decisions of opening the audio file of track 0, apart from the window.
#include <cstdint>
#include <string>
#include <utility>

namespace qv {

inline constexpr const char* kFileNotExists = "File name not exists!";
inline constexpr const char* kInvalidAudioFormat = "The selected file has an invalid file format.";
inline constexpr const char* kAudioTooShort = "Audio file is too short";
// Why a float file whose samples hold NaN or infinity is refused (they would play at full scale).
inline constexpr const char* kSamplesNotNumbers = "the file holds samples that are not numbers";
// Why a file skips: stretches of it that cannot be decoded were left out.
inline constexpr const char* kFileDamaged = "the file is damaged";
// Why a file ends early: damage longer than the search for its sound goes. The reason goes on
// with the place, FileCutOffReason's.
inline constexpr const char* kFileCutOff = "the file is damaged and cut off at ";
inline constexpr const char* kFileEndsEarly = "the file ends before its length";
inline constexpr const char* kFileUnseekable = "the file cannot be read from there";

// What went wrong while the file played, as the stream found it: a kind with its data. The words
// are PlayProblemReason's and AudioPlayProblemMessage's.
struct TPlayProblem {
  enum class EKind { None, NotNumbers, Damaged, CutOff, EndsEarly, Unseekable, Unreadable };
  TPlayProblem() = default;
  TPlayProblem(EKind kind, std::int64_t frame = 0, double rate = 0, std::string reason = {})
      : Kind(kind), Frame(frame), Rate(rate), Reason(std::move(reason)) {}
  EKind Kind = EKind::None;
  std::int64_t Frame = 0;  // CutOff: where the sound ends, a frame of the file
  double Rate = 0;         // CutOff: the file's frames a second
  std::string Reason;      // Unreadable: the decoder's own reason
  explicit operator bool() const { return Kind != EKind::None; }
};

// The lower-case extension with its dot.
std::string LowerExtension(const std::string& path);
// ".ogg" plays on the Ogg player (1), the other four on the DS player (0).
int PlayerForExtension(const std::string& ext);
// The Ogg player counts thousands of frames, so 1000 x its figures give frames again.
inline std::int64_t OggUnits(std::int64_t frames) { return frames / 1000; }
// Too short: below 50,000 frames on the DS player, below 50 of the Ogg player's units.
bool Track0TooShort(const std::string& ext, std::int64_t frames);
// The reason a decoder gave, as the user reads it.
std::string AudioUnreadableMessage(const std::string& path, const std::string& reason);
// kAudioTooShort, with the file's name and its length.
std::string AudioTooShortMessage(const std::string& path, std::int64_t frames);
// kFileCutOff with the place, frame of a file at rate frames a second, as m:ss.hh.
std::string FileCutOffReason(std::int64_t frame, double rate);
// The problem's reason in words (empty for none).
std::string PlayProblemReason(const TPlayProblem& problem);
// What went wrong while the file played: samples that are no numbers play as silence, a damaged
// file skips what cannot be read, a file that cannot be read further ends there.
std::string AudioPlayProblemMessage(const std::string& path, const TPlayProblem& problem);

}  // namespace qv
