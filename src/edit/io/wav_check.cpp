#include "edit/io/wav_check.h"

#include <filesystem>

#include "audio/audio_messages.h"
#include "audio/io/sample_player.h"
#include "soundfile/io/sound_file.h"

namespace qv {

TWavProblem CheckWavFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    return {EWavProblem::NotFound, path};
  // A FIFO, device or directory is refused on the opened descriptor, never waited on.
  TSoundFile file;
  if (const TAudioFileError error = file.Open(path)) return {EWavProblem::Unreadable, path, error.Reason};
  const SF_INFO info = file.Info();
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || info.channels < 1)
    return {EWavProblem::NotWav, path};
  if (info.samplerate <= 0 || info.frames > static_cast<sf_count_t>(kMaxBeatSampleSeconds) * info.samplerate)
    return {EWavProblem::TooLong, path, {}, static_cast<int>(kMaxBeatSampleSeconds)};
  // The samples themselves: a float file may hold values that are no numbers.
  TSampleData data;
  if (const TSampleFileError error = LoadSampleFile(path, data)) return TWavProblem(path, error);
  return {};
}

}  // namespace qv
