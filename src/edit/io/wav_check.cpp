#include "edit/io/wav_check.h"

#include <filesystem>

#include "audio/audio_messages.h"
#include "audio/io/sample_player.h"
#include "soundfile/io/sound_file.h"

namespace qv {

std::optional<std::string> CheckWavFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    return "The wave file \"" + path + "\" was not found.";
  // A FIFO, device or directory is refused on the opened descriptor, never waited on.
  TSoundFile file;
  if (file.Open(path)) return "The file \"" + path + "\" could not be read as a WAV sound.";
  const SF_INFO info = file.Info();
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || info.channels < 1)
    return "The file \"" + path + "\" is not a WAV sound.";
  if (info.samplerate <= 0 || info.frames > static_cast<sf_count_t>(kMaxBeatSampleSeconds) * info.samplerate)
    return "The wave file \"" + path + "\" is longer than " + std::to_string(kMaxBeatSampleSeconds) +
           " seconds: a beat track plays short samples.";
  // The samples themselves: a float file may hold values that are no numbers.
  TSampleData data;
  if (const TSampleFileError error = LoadSampleFile(path, data)) return SampleFileMessage(error);
  return std::nullopt;
}

}  // namespace qv
