// The WMA decoder over FFmpeg, built as the module quintavel-ffmpeg.so (see ffmpeg_module.h).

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

#include "soundfile/io/audio_source.h"
#include "soundfile/io/wma/asf_view.h"
#include "soundfile/io/wma/ffmpeg_module.h"
#include "soundfile/seek_index.h"

namespace qv {
namespace {

// FFmpeg reads the checked descriptor, through the view that leaves damage out, never the path.
struct TInput {
  TAsfView view;
  std::int64_t at = 0;
};

int ReadFd(void* opaque, uint8_t* buf, int size) {
  auto& input = *static_cast<TInput*>(opaque);
  const long n = input.view.Read(input.at, buf, size);
  if (n < 0) return AVERROR(EIO);
  input.at += n;
  return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

int64_t SeekFd(void* opaque, int64_t offset, int whence) {
  auto& input = *static_cast<TInput*>(opaque);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return input.view.Size();
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += input.at;
      break;
    case SEEK_END:
      offset += input.view.Size();
      break;
    default:
      return -1;
  }
  if (offset < 0) return -1;
  input.at = offset;
  return offset;
}

// A decoder restarted at a packet gives nothing or wrong frames for a packet or two (its overlap
// and bit reservoir start empty), then the very frames of reading through. So a seek restarts
// at an index point, decodes on to a point two further while dropping the frames, and trusts
// the position from there when that point's packet gives as many frames as reading through
// gave; else it starts again from the file's start and reads forward, as exactness comes first.
class TFfmpegSource final : public IAudioSource {
 public:
  TFfmpegSource(int fd, std::int64_t size, std::shared_ptr<TSeekIndex> index)
      : input_{TAsfView(fd, size)},
        size_(size),
        index_(index ? std::move(index) : std::make_shared<TSeekIndex>()) {}
  ~TFfmpegSource() override { Close(); }

  const std::shared_ptr<TSeekIndex>& Index() const { return index_; }

  // From the file's start, fresh.
  TAudioFileError Open() {
    Close();
    if (input_.view.NoSoundInReach()) return {EAudioFileError::NoSoundInReach};
    input_.at = 0;
    constexpr int kIoBuffer = 32768;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    io_ = avio_alloc_context(buffer, kIoBuffer, 0, &input_, &ReadFd, nullptr, &SeekFd);
    if (!io_ || !packet_ || !frame_) return {EAudioFileError::OutOfMemory};
    format_ = avformat_alloc_context();
    format_->pb = io_;
    // A playlist or concat list in the file never makes FFmpeg open other files or URLs: that
    // could wait on the network for as long as it likes.
    format_->io_open = [](AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
      return AVERROR(EPERM);
    };
    if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) return {EAudioFileError::NotReadable};
    if (avformat_find_stream_info(format_, nullptr) < 0) return {EAudioFileError::NotReadable};
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ < 0 || !decoder) return {EAudioFileError::NoSound};
    codec_ = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
    if (avcodec_open2(codec_, decoder, nullptr) < 0) return {EAudioFileError::CannotDecode};
    channels_ = codec_->ch_layout.nb_channels;
    rate_ = codec_->sample_rate;
    sampleFormat_ = codec_->sample_fmt;
    if (channels_ < 1 || rate_ <= 0) return {EAudioFileError::NoSound};
    // Every frame to interleaved float at the file's own rate and layout.
    if (swr_alloc_set_opts2(&swr_, &codec_->ch_layout, AV_SAMPLE_FMT_FLT, rate_, &codec_->ch_layout,
                            codec_->sample_fmt, rate_, 0, nullptr) < 0 ||
        swr_init(swr_) < 0)
      return {EAudioFileError::CannotConvert};
    // A damaged sample table can point every chunk at the same bytes, so a few kilobytes read
    // as hours: no real file yields packets of many times its own size. Empty packets cost too.
    budget_ = 8 * size_ + 65536;
    info_.rate = rate_;
    info_.channels = channels_;
    ResetDecoding();
    learning_ = open_ = true;
    return {};
  }

  long Read(float* out, int maxFrames) override {
    if (!open_) return -1;  // a fresh start failed: Error() says why
    // What was decoded before an error is read first; the error comes with the next call.
    while (Available() < maxFrames && !ended_ && !failed_) failed_ = !DecodeMore();
    damaged_ = input_.view.Damaged();
    cutOff_ = input_.view.CutOff();
    if (failed_ && Available() == 0) return -1;
    const int n = std::min(Available(), maxFrames);
    if (n <= 0) return 0;
    std::memcpy(out, pending_.data() + pendingAt_ * channels_, sizeof(float) * static_cast<std::size_t>(n) * channels_);
    pendingAt_ += n;
    at_ += n;
    return n;
  }

  bool Seek(std::int64_t frame) override {
    TRestartPoint restart, known;
    const bool indexed = index_->Find(frame, restart, known);
    if (indexed && (frame < at_ || known.start > at_ + 2 * TSeekIndex::kSpacing)) {
      if (!Restart(restart, known) && !StartAgain()) return false;
    } else if (frame < at_ && !StartAgain()) {
      return false;
    }
    return Skip(frame - at_);
  }

 private:
  void Close() {
    open_ = false;
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    swr_free(&swr_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
  }

  bool StartAgain() {
    TAudioFileError error = Open();
    if (!error) return true;
    error_ = std::move(error);
    return false;
  }

  void ResetDecoding() {
    pending_.clear();
    pendingAt_ = 0;
    at_ = produced_ = 0;
    packetBytes_ = 0;
    ended_ = flushed_ = failed_ = false;
    havePacket_ = false;
  }

  int Available() const { return static_cast<int>(pending_.size() / channels_) - pendingAt_; }

  bool Skip(std::int64_t frames) {
    scratch_.resize(static_cast<std::size_t>(4096) * static_cast<std::size_t>(channels_));
    while (frames > 0) {
      const long got = Read(scratch_.data(), static_cast<int>(std::min<std::int64_t>(4096, frames)));
      if (got <= 0) return false;
      frames -= got;
    }
    return true;
  }

  bool Same(const TRestartPoint& p) const {
    return packet_->pos == p.pos && packet_->pts == p.pts && packet_->size == p.size;
  }

  // The next packet of the sound's stream into packet_; false at the end or past the budget.
  bool ReadPacket() {
    for (;;) {
      if (av_read_frame(format_, packet_) < 0) return false;
      packetBytes_ += packet_->size + 16;
      if (packetBytes_ > budget_) {
        av_packet_unref(packet_);
        error_ = {EAudioFileError::NotReadable};
        failed_ = true;
        return false;
      }
      if (packet_->stream_index == stream_) return true;
      av_packet_unref(packet_);
    }
  }

  // Sends packet_ on, noting it in the index while the frames are known from the file's start.
  void Send() {
    if (havePacket_ && learning_) {
      last_.after = produced_;
      index_->Learn(last_);
    }
    havePacket_ = packet_->pts != AV_NOPTS_VALUE && packet_->pos >= 0;
    last_ = {packet_->pos, packet_->pts, packet_->size, produced_, 0};
    avcodec_send_packet(codec_, packet_);
    av_packet_unref(packet_);
  }

  // Everything the decoder has ready, into pending_; false on an error.
  bool Drain() {
    while (avcodec_receive_frame(codec_, frame_) >= 0)
      if (!TakeFrame()) return false;
    return true;
  }

  bool Restart(const TRestartPoint& restart, const TRestartPoint& known) {
    if (av_seek_frame(format_, stream_, restart.pts, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(codec_);
    ResetDecoding();
    learning_ = false;
    // The demuxer lands at or before the restart's packet; from there on every packet is decoded
    // and its frames dropped, up to the known one.
    bool started = false;
    for (;;) {
      if (!ReadPacket()) return false;
      if (Same(known)) break;
      started = started || Same(restart);
      const bool past = packet_->pts != AV_NOPTS_VALUE && packet_->pts > (started ? known.pts : restart.pts);
      if (!started || past) {
        av_packet_unref(packet_);
        if (past) return false;
        continue;
      }
      Send();
      if (!Drain()) return false;
      pending_.clear();
    }
    if (!started) {
      av_packet_unref(packet_);
      return false;
    }
    at_ = produced_ = known.start;
    Send();
    return Drain() && produced_ == known.after;
  }

  // One more decoded frame, or the end; false on an error.
  bool DecodeMore() {
    if (pendingAt_ > 0) {
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_) * channels_);
      pendingAt_ = 0;
    }
    for (;;) {
      const int received = avcodec_receive_frame(codec_, frame_);
      if (received >= 0) return TakeFrame();
      if (received == AVERROR_EOF || flushed_) {
        ended_ = true;
        return true;
      }
      if (!ReadPacket()) {
        if (failed_) return false;
        avcodec_send_packet(codec_, nullptr);
        flushed_ = true;
        continue;
      }
      Send();
    }
  }

  bool TakeFrame() {
    // The converter reads the layout it was set up for: a damaged stream that changes it midway
    // would have it read past the frame's planes.
    if (frame_->format != sampleFormat_ || frame_->sample_rate != rate_ ||
        frame_->ch_layout.nb_channels != channels_) {
      av_frame_unref(frame_);
      error_ = {EAudioFileError::CannotConvert};
      return false;
    }
    const int n = frame_->nb_samples;
    const std::size_t at = pending_.size();
    pending_.resize(at + static_cast<std::size_t>(n) * channels_);
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(pending_.data() + at)};
    const int got = swr_convert(swr_, dst, n, const_cast<const uint8_t**>(frame_->extended_data), n);
    pending_.resize(at + static_cast<std::size_t>(std::max(got, 0)) * channels_);
    produced_ += std::max(got, 0);
    av_frame_unref(frame_);
    return true;
  }

  TInput input_;
  std::int64_t size_;
  std::shared_ptr<TSeekIndex> index_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1, channels_ = 0, rate_ = 0, sampleFormat_ = 0;
  std::int64_t budget_ = 0, packetBytes_ = 0;
  bool ended_ = false, flushed_ = false, failed_ = false;
  std::vector<float> pending_;  // converted frames not yet read
  int pendingAt_ = 0;
  std::int64_t at_ = 0;        // the file frame of the next Read
  std::int64_t produced_ = 0;  // the file frame just past pending_
  bool open_ = false;
  bool learning_ = false;      // produced_ is known from the file's start
  bool havePacket_ = false;
  TRestartPoint last_;  // the packet sent last
  std::vector<float> scratch_;
};

}  // namespace
}  // namespace qv

extern "C" __attribute__((visibility("default"))) qv::IAudioSource* QvFfmpegOpen(int fd, std::int64_t size,
                                                                                 qv::IAudioSource* sibling,
                                                                                 qv::TAudioFileError* error) {
  // FFmpeg's notes (a seek's search missing a timestamp) are not the user's concern; its errors are.
  av_log_set_level(AV_LOG_ERROR);
  // A sibling comes from this very module: it shares its index.
  std::shared_ptr<qv::TSeekIndex> index;
  if (sibling) index = static_cast<qv::TFfmpegSource*>(sibling)->Index();
  auto source = std::make_unique<qv::TFfmpegSource>(fd, size, std::move(index));
  *error = source->Open();
  return *error ? nullptr : source.release();
}
static_assert(std::is_same_v<decltype(&QvFfmpegOpen), qv::TFfmpegOpen>);
