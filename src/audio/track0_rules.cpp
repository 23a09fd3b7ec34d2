#include "audio/track0_rules.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "song/text_lines.h"

namespace qv {

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

int PlayerForExtension(const std::string& ext) { return ext == ".ogg" ? 1 : 0; }

bool Track0TooShort(const std::string& ext, std::int64_t frames) {
  return PlayerForExtension(ext) == 1 ? OggUnits(frames) < 50 : frames < 50000;
}

std::string AudioUnreadableMessage(const std::string& path, const std::string& reason) {
  return "The audio file \"" + std::filesystem::path(path).filename().string() + "\" could not be read " +
         InParentheses(reason) + ".";
}

std::string AudioTooShortMessage(const std::string& path, std::int64_t frames) {
  // Both players' thresholds come to 50,000 frames (the Ogg player counts thousands).
  return std::string(kAudioTooShort) + ": \"" + std::filesystem::path(path).filename().string() +
         "\" holds " + std::to_string(frames) + (frames == 1 ? " sample frame" : " sample frames") +
         ", at least 50000 are needed.";
}

namespace {

// A frame of a file at rate frames a second, as m:ss.hh.
std::string PlaceInFile(std::int64_t frame, double rate) {
  const auto hundredths = rate > 0 ? static_cast<long long>(static_cast<double>(frame) * 100 / rate) : 0LL;
  char place[32];
  std::snprintf(place, sizeof place, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return place;
}

}  // namespace

std::string FileCutOffReason(std::int64_t frame, double rate) { return kFileCutOff + PlaceInFile(frame, rate); }

std::string PlayProblemReason(const TPlayProblem& problem) {
  using K = TPlayProblem::EKind;
  switch (problem.Kind) {
    case K::None: return {};
    case K::NotNumbers: return kSamplesNotNumbers;
    case K::Damaged: return kFileDamaged;
    case K::CutOff: return FileCutOffReason(problem.Frame, problem.Rate);
    case K::EndsEarly: return kFileEndsEarly;
    case K::Unseekable: return kFileUnseekable;
    case K::Unreadable: return problem.Reason;
  }
  return problem.Reason;
}

std::string AudioPlayProblemMessage(const std::string& path, const TPlayProblem& problem) {
  using K = TPlayProblem::EKind;
  const std::string name = "The audio file \"" + std::filesystem::path(path).filename().string() + "\"";
  switch (problem.Kind) {
    case K::CutOff:
      return name + " is damaged at " + PlaceInFile(problem.Frame, problem.Rate) + " and cut off there: no sound follows within 64 MB.";
    case K::NotNumbers: return name + " holds samples that are not numbers: they play as silence.";
    case K::Damaged: return name + " is damaged: what cannot be read is skipped, and it plays on.";
    default:
      return name + " could not be read to its end " + InParentheses(PlayProblemReason(problem)) +
             ": it ends where it could be read.";
  }
}

}  // namespace qv
