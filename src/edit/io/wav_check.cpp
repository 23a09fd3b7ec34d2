#include "edit/io/wav_check.h"

#include <sndfile.h>

#include <filesystem>

namespace qv {

std::optional<std::string> CheckWavFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "The wave file \"" + path + "\" was not found.";
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return "The file \"" + path + "\" could not be read as a WAV sound.";
  sf_close(file);
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || info.channels < 1)
    return "The file \"" + path + "\" is not a WAV sound.";
  return std::nullopt;
}

}  // namespace qv
