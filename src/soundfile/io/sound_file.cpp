#include "soundfile/io/sound_file.h"

#include "soundfile/io/sndfile_open.h"
#include "soundfile/io/wav_header.h"

namespace qv {

TSoundFile::~TSoundFile() {
  if (sound_) sf_close(sound_);
}

std::string TSoundFile::Open(const std::string& path, std::size_t maxBytes) {
  if (sound_) sf_close(sound_);
  sound_ = nullptr;
  if (std::string reason = file_.Open(path); !reason.empty()) return reason;
  if (file_.Size() > maxBytes) return kFileTooLargeReason;
  info_ = SF_INFO{};
  // Told before libsndfile, which names the fault only in its own terms.
  if (std::string header = WavHeaderProblem(file_.Fd()); !header.empty()) return header;
  std::string reason;
  sound_ = SndfileOpenDuplicate(file_.Fd(), SFM_READ, info_, reason);
  return reason;
}

}  // namespace qv
