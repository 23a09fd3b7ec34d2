#include "audio/io/audio_source.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/io/wma/ffmpeg_module.h"
#include "platform/modules.h"

namespace qv {
namespace {

class TSndfileSource final : public IAudioSource {
 public:
  explicit TSndfileSource(TRegularFile file) : file_(std::move(file)) {}
  ~TSndfileSource() override {
    if (sf_) sf_close(sf_);
  }

  std::string Open(bool headerExact) {
    SF_INFO info{};
    // The descriptor stays ours (closed by file_), whatever libsndfile does.
    sf_ = sf_open_fd(file_.Fd(), SFM_READ, &info, SF_FALSE);
    if (!sf_) return sf_strerror(nullptr);
    if (info.channels < 1 || info.samplerate <= 0) return "no sound in the file";
    info_.rate = info.samplerate;
    info_.channels = info.channels;
    // An Ogg file cut off before its last page reports the largest count: like MP3 and Ogg
    // files in general, it is counted as it is read.
    if (headerExact && info.frames >= 0 && info.frames != SF_COUNT_MAX) info_.frames = info.frames;
    return {};
  }

  long Read(float* out, int maxFrames) override {
    const sf_count_t got = sf_readf_float(sf_, out, maxFrames);
    if (got > 0) return static_cast<long>(got);
    if (sf_error(sf_) != SF_ERR_NO_ERROR) {
      error_ = sf_strerror(sf_);
      return -1;
    }
    return 0;
  }

  bool Seek(std::int64_t frame) override { return sf_seek(sf_, frame, SEEK_SET) == frame; }

 private:
  TRegularFile file_;
  SNDFILE* sf_ = nullptr;
};

// MP3 through libsndfile and WMA through FFmpeg land a few hundred frames off where a seek asks
// (and MP3 starts in silence), which the lyrics timing cannot have: they go there by reading,
// forward from where they are, or from a fresh start of the same file when it lies behind.
class TReadingSeekSource final : public IAudioSource {
 public:
  using TOpener = std::string (*)(TRegularFile, std::unique_ptr<IAudioSource>&);
  TReadingSeekSource(TRegularFile keep, TOpener open, std::unique_ptr<IAudioSource> inner)
      : keep_(std::move(keep)), open_(open), inner_(std::move(inner)) {
    info_ = inner_->Info();
  }

  long Read(float* out, int maxFrames) override {
    const long got = inner_->Read(out, maxFrames);
    if (got > 0) at_ += got;
    if (got < 0) error_ = inner_->Error();
    return got;
  }

  bool Seek(std::int64_t frame) override {
    if (frame < at_) {
      TRegularFile again;
      if (!again.OpenAgain(keep_).empty()) return false;
      std::unique_ptr<IAudioSource> fresh;
      if (!open_(std::move(again), fresh).empty()) return false;
      inner_ = std::move(fresh);
      at_ = 0;
    }
    scratch_.resize(static_cast<std::size_t>(4096) * static_cast<std::size_t>(info_.channels));
    while (at_ < frame) {
      const long got = Read(scratch_.data(), static_cast<int>(std::min<std::int64_t>(4096, frame - at_)));
      if (got <= 0) return false;
    }
    return true;
  }

 private:
  TRegularFile keep_;  // the file itself, for a fresh start
  TOpener open_;
  std::unique_ptr<IAudioSource> inner_;
  std::int64_t at_ = 0;
  std::vector<float> scratch_;
};

// The module's source, with the file it reads kept open for as long as it lives.
class TFfmpegFile final : public IAudioSource {
 public:
  TFfmpegFile(TRegularFile file, std::unique_ptr<IAudioSource> inner) : file_(std::move(file)), inner_(std::move(inner)) {
    info_ = inner_->Info();
  }

  long Read(float* out, int maxFrames) override {
    const long got = inner_->Read(out, maxFrames);
    if (got < 0) error_ = inner_->Error();
    return got;
  }
  bool Seek(std::int64_t frame) override { return inner_->Seek(frame); }

 private:
  TRegularFile file_;
  std::unique_ptr<IAudioSource> inner_;  // after file_: it goes first, before the descriptor closes
};

std::string OpenFfmpeg(TRegularFile file, std::unique_ptr<IAudioSource>& out) {
  std::string error;
  const auto open = reinterpret_cast<TFfmpegOpen>(ModuleEntry(kFfmpegModuleName, kFfmpegOpenSymbol, error));
  if (!open) return "the WMA decoder could not be loaded: " + error;
  std::unique_ptr<IAudioSource> inner(open(file.Fd(), static_cast<std::int64_t>(file.Size()), &error));
  if (!inner) return error;
  out = std::make_unique<TFfmpegFile>(std::move(file), std::move(inner));
  return {};
}

std::string OpenSndfile(TRegularFile file, bool headerExact, std::unique_ptr<IAudioSource>& out) {
  auto source = std::make_unique<TSndfileSource>(std::move(file));
  std::string error = source->Open(headerExact);
  out = std::move(source);
  return error;
}

std::string OpenMp3(TRegularFile file, std::unique_ptr<IAudioSource>& out) {
  return OpenSndfile(std::move(file), false, out);
}

}  // namespace

bool IsTrack0Extension(const std::string& ext) {
  for (const char* e : {".wav", ".wave", ".wma", ".mp3", ".ogg"})
    if (ext == e) return true;
  return false;
}

std::string OpenAudioSource(TRegularFile file, const std::string& ext, std::unique_ptr<IAudioSource>& out) {
  if (!IsTrack0Extension(ext)) return "not an audio file";
  std::string error;
  if (ext == ".wma" || ext == ".mp3") {
    TRegularFile keep;
    keep.OpenAgain(file);
    const TReadingSeekSource::TOpener open = ext == ".wma" ? &OpenFfmpeg : &OpenMp3;
    std::unique_ptr<IAudioSource> inner;
    error = open(std::move(file), inner);
    if (error.empty() && !keep.IsOpen()) error = "not a readable audio file";
    if (error.empty()) out = std::make_unique<TReadingSeekSource>(std::move(keep), open, std::move(inner));
  } else {
    error = OpenSndfile(std::move(file), ext == ".wav" || ext == ".wave", out);
  }
  if (error.empty()) {
    const double rate = out->Info().rate;
    if (rate < kMinFileRate || rate > kMaxFileRate) error = "the resampler could not be set up";
  }
  if (!error.empty()) out.reset();
  return error;
}

}  // namespace qv
