#include "audio/io/sound_file.h"

namespace qv {

TSoundFile::~TSoundFile() {
  if (sound_) sf_close(sound_);
}

std::string TSoundFile::Open(const std::string& path, std::size_t maxBytes) {
  if (std::string reason = file_.Open(path); !reason.empty()) return reason;
  if (file_.Size() > maxBytes) return kFileTooLargeReason;
  info_ = SF_INFO{};
  // The descriptor stays ours (closed by file_), whatever libsndfile does on a failed open.
  sound_ = sf_open_fd(file_.Fd(), SFM_READ, &info_, SF_FALSE);
  if (!sound_) return sf_strerror(nullptr);
  return {};
}

}  // namespace qv
