#include "soundfile/io/sound_file.h"

#include "soundfile/io/sndfile_open.h"
#include "soundfile/io/wav_header.h"

namespace qv {

TSoundFile::~TSoundFile() {
  if (sound_) sf_close(sound_);
}

TAudioFileError TSoundFile::Open(const std::string& path, std::size_t maxBytes) {
  if (sound_) sf_close(sound_);
  sound_ = nullptr;
  if (TReadFailure failure = file_.Open(path))
    return TAudioFileError(EAudioFileError::System, std::move(failure.Reason)).In(path);
  if (file_.Size() > maxBytes) return TAudioFileError(EAudioFileError::TooLarge).In(path);
  info_ = SF_INFO{};
  // Told before libsndfile, which names the fault only in its own terms.
  if (TAudioFileError header = WavHeaderProblem(file_.Fd())) return std::move(header).In(path);
  std::string reason;
  sound_ = SndfileOpenDuplicate(file_.Fd(), SFM_READ, info_, reason);
  if (!sound_) return TAudioFileError(EAudioFileError::Library, std::move(reason)).In(path);
  return {};
}

}  // namespace qv
