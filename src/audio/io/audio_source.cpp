#include "audio/io/audio_source.h"

#include <sndfile.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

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

// FFmpeg reads the checked descriptor itself, never the path.
int ReadFd(void* opaque, uint8_t* buf, int size) {
  const ssize_t n = ::read(*static_cast<int*>(opaque), buf, static_cast<std::size_t>(size));
  if (n < 0) return AVERROR(EIO);
  return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence == AVSEEK_SIZE) {
    const off_t here = ::lseek(fd, 0, SEEK_CUR);
    const off_t end = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, here, SEEK_SET);
    return end;
  }
  return ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
}

class TFfmpegSource final : public IAudioSource {
 public:
  explicit TFfmpegSource(TRegularFile file) : file_(std::move(file)), fd_(file_.Fd()) {}
  ~TFfmpegSource() override {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    swr_free(&swr_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
  }

  std::string Open() {
    constexpr int kIoBuffer = 32768;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    io_ = avio_alloc_context(buffer, kIoBuffer, 0, &fd_, &ReadFd, nullptr, &SeekFd);
    if (!io_ || !packet_ || !frame_) return "out of memory";
    format_ = avformat_alloc_context();
    format_->pb = io_;
    // A playlist or concat list in the file never makes FFmpeg open other files or URLs: that
    // could wait on the network for as long as it likes.
    format_->io_open = [](AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
      return AVERROR(EPERM);
    };
    if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) return "not a readable audio file";
    if (avformat_find_stream_info(format_, nullptr) < 0) return "not a readable audio file";
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ < 0 || !decoder) return "no sound in the file";
    codec_ = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
    if (avcodec_open2(codec_, decoder, nullptr) < 0) return "the sound cannot be decoded";
    channels_ = codec_->ch_layout.nb_channels;
    rate_ = codec_->sample_rate;
    sampleFormat_ = codec_->sample_fmt;
    if (channels_ < 1 || rate_ <= 0) return "no sound in the file";
    // Every frame to interleaved float at the file's own rate and layout.
    if (swr_alloc_set_opts2(&swr_, &codec_->ch_layout, AV_SAMPLE_FMT_FLT, rate_, &codec_->ch_layout,
                            codec_->sample_fmt, rate_, 0, nullptr) < 0 ||
        swr_init(swr_) < 0)
      return "the sound cannot be converted";
    // A damaged sample table can point every chunk at the same bytes, so a few kilobytes read
    // as hours: no real file yields packets of many times its own size. Empty packets cost too.
    budget_ = 8 * static_cast<std::int64_t>(file_.Size()) + 65536;
    info_.rate = rate_;
    info_.channels = channels_;
    return {};
  }

  long Read(float* out, int maxFrames) override {
    // What was decoded before an error is read first; the error comes with the next call.
    while (Available() < maxFrames && !ended_ && !failed_) failed_ = !DecodeMore();
    if (failed_ && Available() == 0) return -1;
    const int n = std::min(Available(), maxFrames);
    if (n <= 0) return 0;
    std::memcpy(out, pending_.data() + pendingAt_ * channels_, sizeof(float) * static_cast<std::size_t>(n) * channels_);
    pendingAt_ += n;
    return n;
  }

  // FFmpeg's seeks miss the frame: TReadingSeekSource goes there by reading.
  bool Seek(std::int64_t) override { return false; }

 private:
  int Available() const { return static_cast<int>(pending_.size() / channels_) - pendingAt_; }

  // One more decoded frame, or the end; false on an error.
  bool DecodeMore() {
    if (pendingAt_ > 0) {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_) * channels_);
      pendingAt_ = 0;
    }
    for (;;) {
      const int received = avcodec_receive_frame(codec_, frame_);
      if (received >= 0) return TakeFrame();
      if (received == AVERROR_EOF) {
        ended_ = true;
        return true;
      }
      if (flushed_) {
        ended_ = true;
        return true;
      }
      if (av_read_frame(format_, packet_) < 0) {
        avcodec_send_packet(codec_, nullptr);
        flushed_ = true;
        continue;
      }
      packetBytes_ += packet_->size + 16;
      if (packetBytes_ > budget_) {
        av_packet_unref(packet_);
        error_ = "not a readable audio file";
        return false;
      }
      if (packet_->stream_index == stream_) avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
    }
  }

  bool TakeFrame() {
    // The converter reads the layout it was set up for: a damaged stream that changes it midway
    // would have it read past the frame's planes.
    if (frame_->format != sampleFormat_ || frame_->sample_rate != rate_ ||
        frame_->ch_layout.nb_channels != channels_) {
      av_frame_unref(frame_);
      error_ = "the sound cannot be converted";
      return false;
    }
    const int n = frame_->nb_samples;
    const std::size_t at = pending_.size();
    pending_.resize(at + static_cast<std::size_t>(n) * channels_);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(pending_.data() + at)};
    const int got = swr_convert(swr_, dst, n, const_cast<const uint8_t**>(frame_->extended_data), n);
    pending_.resize(at + static_cast<std::size_t>(std::max(got, 0)) * channels_);
    av_frame_unref(frame_);
    return true;
  }

  TRegularFile file_;
  int fd_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* packet_ = av_packet_alloc();
  AVFrame* frame_ = av_frame_alloc();
  int stream_ = -1, channels_ = 0, rate_ = 0, sampleFormat_ = 0;
  std::int64_t budget_ = 0, packetBytes_ = 0;
  bool ended_ = false, flushed_ = false, failed_ = false;
  std::vector<float> pending_;  // converted frames not yet read
  int pendingAt_ = 0;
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
      if (!again.Open("/proc/self/fd/" + std::to_string(keep_.Fd())).empty()) return false;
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

std::string OpenFfmpeg(TRegularFile file, std::unique_ptr<IAudioSource>& out) {
  auto source = std::make_unique<TFfmpegSource>(std::move(file));
  std::string error = source->Open();
  out = std::move(source);
  return error;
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
    keep.Open("/proc/self/fd/" + std::to_string(file.Fd()));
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
