// The WMA decoder over FFmpeg, built as the module quintavel-ffmpeg.so (see ffmpeg_module.h).
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "audio/io/audio_source.h"
#include "audio/io/wma/ffmpeg_module.h"

namespace qv {
namespace {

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
  TFfmpegSource(int fd, std::int64_t size) : fd_(fd), size_(size) {}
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
    budget_ = 8 * size_ + 65536;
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

  int fd_;
  std::int64_t size_;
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

}  // namespace
}  // namespace qv

extern "C" __attribute__((visibility("default"))) qv::IAudioSource* QvFfmpegOpen(int fd, std::int64_t size,
                                                                                 std::string* error) {
  auto source = std::make_unique<qv::TFfmpegSource>(fd, size);
  *error = source->Open();
  return error->empty() ? source.release() : nullptr;
}
static_assert(std::is_same_v<decltype(&QvFfmpegOpen), qv::TFfmpegOpen>);
