/*
 * Opens a sound file with the decoder its extension calls for and hands it back as an
 * IAudioSource. The extension picks the FFmpeg module, the MP3 opener or TSndfileSource, and the
 * sample rate is checked once the source is open. A WMA source is wrapped twice: the inner wrapper
 * owns the file, the outer one turns seeks into reads. Errors travel as text, and an empty string
 * means success.
 */
#include "audio/io/audio_source.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/io/sndfile_source.h"
#include "audio/io/wma/ffmpeg_module.h"
#include "platform/modules.h"

namespace qv {
namespace {

// WMA through FFmpeg lands a few hundred frames off where a seek asks, which the lyrics timing
// cannot have: it goes there by reading, forward from where it is, or from a fresh start of the
// same file when it lies behind.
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

  // From frame 10000, a seek to 15000 reads and discards 4096 frames, then 904. A seek to 3000
  // reopens the file and reads 3000 from its start.
  bool Seek(std::int64_t frame) override {
    if (frame < at_) {
      TRegularFile again;
      // Opened from keep_, not by moving it, so each later step back can reopen the file too.
      // inner_ and at_ change only once the fresh source is open.
      if (!again.OpenAgain(keep_).empty()) return false;
      std::unique_ptr<IAudioSource> fresh;
      if (!open_(std::move(again), fresh).empty()) return false;
      inner_ = std::move(fresh);
      at_ = 0;
    }
    scratch_.resize(static_cast<std::size_t>(4096) * static_cast<std::size_t>(info_.channels));
    while (at_ < frame) {
      // Goes through this class's own Read, which moves at_ on; without that the loop would not
      // end.
      const long got = Read(scratch_.data(), static_cast<int>(std::min<std::int64_t>(4096, frame - at_)));
      // The file ended or failed before the target; at_ stays at the frame reached.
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
  // The decoder got only the descriptor, so the file must move in with it or it would close on
  // return.
  out = std::make_unique<TFfmpegFile>(std::move(file), std::move(inner));
  return {};
}

std::string OpenSndfile(TRegularFile file, bool headerExact, std::unique_ptr<IAudioSource>& out) {
  auto source = std::make_unique<TSndfileSource>(std::move(file));
  std::string error = source->Open(headerExact);
  out = std::move(source);
  return error;
}

}  // namespace

bool IsTrack0Extension(const std::string& ext) {
  // The match is exact: the extension comes in lower case, with its dot.
  for (const char* e : {".wav", ".wave", ".wma", ".mp3", ".ogg"})
    if (ext == e) return true;
  return false;
}

std::string OpenAudioSource(TRegularFile file, const std::string& ext, std::unique_ptr<IAudioSource>& out) {
  if (!IsTrack0Extension(ext)) return "not an audio file";
  std::string error;
  if (ext == ".wma") {
    TRegularFile keep;
    // Taken before the move below gives file away; whether it opened is checked after the
    // decoder's own error.
    keep.OpenAgain(file);
    std::unique_ptr<IAudioSource> inner;
    error = OpenFfmpeg(std::move(file), inner);
    if (error.empty() && !keep.IsOpen()) error = "not a readable audio file";
    if (error.empty())
      out = std::make_unique<TReadingSeekSource>(std::move(keep), &OpenFfmpeg, std::move(inner));
  } else if (ext == ".mp3") {
    error = OpenMp3Source(std::move(file), out);
  } else {
    error = OpenSndfile(std::move(file), ext == ".wav" || ext == ".wave", out);
  }
  if (error.empty()) {
    const double rate = out->Info().rate;
    if (rate < kMinFileRate || rate > kMaxFileRate)
      error = "its sample rate of " + std::to_string(static_cast<long long>(rate)) + " Hz is outside " +
              std::to_string(int(kMinFileRate)) + " to " + std::to_string(int(kMaxFileRate)) + " Hz";
  }
  // OpenSndfile fills out even when it fails, and a refused rate is found on an open source; an
  // error leaves out null either way.
  if (!error.empty()) out.reset();
  return error;
}

}  // namespace qv
