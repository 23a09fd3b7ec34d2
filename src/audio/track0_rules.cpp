/*
 * Picks the player by extension and applies its length limit; extensions must come lower-cased, as
 * ".OGG" would select player 0.
 */
#include "audio/track0_rules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qv {

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

int PlayerForExtension(const std::string& ext) { return ext == ".ogg" ? 1 : 0; }

bool Track0TooShort(const std::string& ext, std::int64_t frames) {
  // Division truncates: 49,999 frames make 49 units, too short; 50,000 pass.
  return PlayerForExtension(ext) == 1 ? OggUnits(frames) < 50 : frames < 50000;
}

}  // namespace qv
