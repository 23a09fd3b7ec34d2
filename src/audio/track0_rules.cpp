#include "audio/track0_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

std::string FileCutOffReason(std::int64_t frame, double rate) {
  const auto hundredths = rate > 0 ? static_cast<long long>(static_cast<double>(frame) * 100 / rate) : 0LL;
  char place[32];
  std::snprintf(place, sizeof place, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return kFileCutOff + std::string(place);
}

std::string AudioPlayProblemMessage(const std::string& path, const std::string& reason) {
  const std::string name = "The audio file \"" + std::filesystem::path(path).filename().string() + "\"";
  if (reason.rfind(kFileCutOff, 0) == 0)
    return name + " is damaged at " + reason.substr(std::strlen(kFileCutOff)) +
           " and cut off there: no sound follows within 64 MB.";
  if (reason == kSamplesNotNumbers) return name + " holds samples that are not numbers: they play as silence.";
  if (reason == kFileDamaged) return name + " is damaged: what cannot be read is skipped, and it plays on.";
  return name + " could not be read to its end " + InParentheses(reason) + ": it ends where it could be read.";
}

}  // namespace qv
