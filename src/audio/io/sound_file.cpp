#include "audio/io/sound_file.h"

#include "audio/io/wav_header.h"

namespace qv {

TSoundFile::~TSoundFile() {
  if (sound_) sf_close(sound_);
}

std::string TSoundFile::Open(const std::string& path, std::size_t maxBytes) {
  if (std::string reason = file_.Open(path); !reason.empty()) return reason;
  if (file_.Size() > maxBytes) return kFileTooLargeReason;
  info_ = SF_INFO{};
  // Told before libsndfile, which closes even a descriptor it was told to leave when it refuses
  // the file, and names the fault only in its own terms.
  if (std::string header = WavHeaderProblem(file_.Fd()); !header.empty()) return header;
  sound_ = sf_open_fd(file_.Fd(), SFM_READ, &info_, SF_FALSE);
  if (!sound_) return sf_strerror(nullptr);
  return {};
}

}  // namespace qv
