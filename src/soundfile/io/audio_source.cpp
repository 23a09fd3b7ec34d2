/*
 * Picks a decoder by the file's extension, opens it on the descriptor handed in, and turns down a
 * sound whose rate is out of bounds. WMA is decoded by a module whose entry is looked up at each
 * open; its source is wrapped with the file it reads, and the wrapper forwards calls and copies
 * the state back. A WMA sibling takes the same path, with the first source passed along.
 */
#include "soundfile/io/audio_source.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "soundfile/io/sndfile_source.h"
#include "soundfile/io/wma/ffmpeg_module.h"
#include "platform/modules.h"

namespace qv {
namespace {

// The module's source, with the file it reads kept open for as long as it lives.
class TFfmpegFile final : public IAudioSource {
 public:
  TFfmpegFile(TRegularFile file, std::unique_ptr<IAudioSource> inner) : file_(std::move(file)), inner_(std::move(inner)) {
    // Info(), Error(), Damaged() and CutOff() are not virtual and read this object's own fields,
    // so whatever inner_ reports has to be copied here.
    info_ = inner_->Info();
  }

  long Read(float* out, int maxFrames) override {
    const long got = inner_->Read(out, maxFrames);
    if (got < 0) error_ = inner_->Error();
    // Copied after every read, even a good one, since damage may be met midway through the file.
    damaged_ = inner_->Damaged();
    cutOff_ = inner_->CutOff();
    return got;
  }
  bool Seek(std::int64_t frame) override {
    const bool ok = inner_->Seek(frame);
    if (!ok) error_ = inner_->Error();
    return ok;
  }
  std::unique_ptr<IAudioSource> Sibling(TRegularFile& file) override;

 private:
  TRegularFile file_;
  std::unique_ptr<IAudioSource> inner_;  // after file_: it goes first, before the descriptor closes
};

// sibling: null, or the module's source of the same file, whose seek index the new one shares.
TAudioFileError OpenFfmpeg(TRegularFile file, IAudioSource* sibling, std::unique_ptr<IAudioSource>& out) {
  std::string reason;
  const auto open = reinterpret_cast<TFfmpegOpen>(ModuleEntry(kFfmpegModuleName, kFfmpegOpenSymbol, reason));
  if (!open) return {EAudioFileError::DecoderNotLoaded, reason};
  TAudioFileError error;
  // Only the descriptor's number is passed; file keeps owning it and must outlive inner.
  std::unique_ptr<IAudioSource> inner(open(file.Fd(), static_cast<std::int64_t>(file.Size()), sibling, &error));
  if (!inner) return error;
  out = std::make_unique<TFfmpegFile>(std::move(file), std::move(inner));
  return {};
}

std::unique_ptr<IAudioSource> TFfmpegFile::Sibling(TRegularFile& file) {
  TRegularFile mine;
  if (mine.OpenAgain(file)) return nullptr;
  std::unique_ptr<IAudioSource> out;
  if (OpenFfmpeg(std::move(mine), inner_.get(), out)) return nullptr;
  // Emptied only now that the sibling is open on its own descriptor: after either failure above
  // the caller still has its file.
  file = TRegularFile();
  return out;
}

TAudioFileError OpenSndfile(TRegularFile file, bool headerExact, std::unique_ptr<IAudioSource>& out) {
  auto source = std::make_unique<TSndfileSource>(std::move(file));
  TAudioFileError error = source->Open(headerExact);
  // Handed over even when Open failed; OpenAudioSource resets out on any error.
  out = std::move(source);
  return error;
}

}  // namespace

bool IsTrack0Extension(const std::string& ext) {
  for (const char* e : {".wav", ".wave", ".wma", ".mp3", ".ogg"})
    if (ext == e) return true;
  return false;
}

TAudioFileError OpenAudioSource(TRegularFile file, const std::string& ext, std::unique_ptr<IAudioSource>& out) {
  if (!IsTrack0Extension(ext)) return {EAudioFileError::NotAudioFile};
  TAudioFileError error;
  if (ext == ".wma") {
    error = OpenFfmpeg(std::move(file), nullptr, out);
  } else if (ext == ".mp3") {
    error = OpenMp3Source(std::move(file), out);
  } else {
    // Only WAV headers are trusted for the frame count; for .ogg info_.frames stays -1.
    error = OpenSndfile(std::move(file), ext == ".wav" || ext == ".wave", out);
  }
  // A header of 500 Hz opens well but ends here as RateOutOfRange with Rate 500, and out is null
  // again.
  if (!error) {
    const double rate = out->Info().rate;
    if (rate < kMinFileRate || rate > kMaxFileRate)
      error = {EAudioFileError::RateOutOfRange, {}, static_cast<std::int64_t>(rate)};
  }
  if (error) out.reset();
  return error;
}

}  // namespace qv
