#include "audio/io/audio_decoder.h"

#include <sndfile.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "audio/track0_rules.h"
#include "song/regular_file.h"

namespace qv {
namespace {

constexpr int kChunkFrames = 16384;
// Rates of real sound files. Beyond them a header is damaged: far above, the resampler would build
// a filter of millions of taps; far below, a few bytes would stretch to twenty minutes of sound.
constexpr double kMinFileRate = 1000;
constexpr double kMaxFileRate = 768000;
constexpr const char* kTooLong = "the file is too long";

// Takes interleaved chunks at the file's rate, keeps two channels (mono feeds both) and
// resamples them to the output rate.
class TStereoSink {
 public:
  TStereoSink(TDecodedAudio& out, int channels, double fileRate, double outputRate,
              std::int64_t expectedFrames)
      : out_(out),
        channels_(std::max(channels, 1)),
        maxFrames_(static_cast<std::int64_t>(kMaxAudioSeconds * fileRate)) {
    out_.left.clear();
    out_.right.clear();
    out_.fileRate = fileRate;
    out_.rate = outputRate;
    if (fileRate < kMinFileRate || fileRate > kMaxFileRate) {
      failed_ = true;
      return;
    }
    const auto reserve = static_cast<std::size_t>(
        std::clamp<double>(static_cast<double>(expectedFrames), 0.0, kMaxAudioSeconds * fileRate) *
            outputRate / fileRate +
        1024);
    out_.left.reserve(reserve);
    out_.right.reserve(reserve);
    if (std::lround(fileRate) != std::lround(outputRate)) {
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_FLTP, static_cast<int>(std::lround(outputRate)),
                          &stereo, AV_SAMPLE_FMT_FLTP, static_cast<int>(std::lround(fileRate)), 0, nullptr);
      if (swr_ && swr_init(swr_) < 0) swr_free(&swr_);
      failed_ = swr_ == nullptr;
    }
  }
  ~TStereoSink() { swr_free(&swr_); }
  TStereoSink(const TStereoSink&) = delete;
  TStereoSink& operator=(const TStereoSink&) = delete;

  bool Failed() const { return failed_; }

  // Empty, or why the file is refused: it has run past the longest one taken, whatever its
  // header said, or it holds a sample that is no number (a float file's NaN or infinity would
  // reach the speakers at full scale).
  [[nodiscard]] const char* Add(const float* interleaved, int frames) {
    const std::size_t samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < samples; ++i)
      if (!std::isfinite(interleaved[i])) return kSamplesNotNumbers;
    l_.resize(frames);
    r_.resize(frames);
    for (int i = 0; i < frames; ++i) {
      const float* f = interleaved + static_cast<std::ptrdiff_t>(i) * channels_;
      l_[i] = f[0];
      r_[i] = channels_ > 1 ? f[1] : f[0];
    }
    out_.fileFrames += frames;
    Convert(frames);
    return out_.fileFrames <= maxFrames_ ? nullptr : kTooLong;
  }

  void Finish() {
    if (swr_) Convert(0);
    // A header may promise more than the file holds: give back what was set aside for it.
    if (out_.left.capacity() > out_.left.size() + out_.left.size() / 8 + 4096) {
      out_.left.shrink_to_fit();
      out_.right.shrink_to_fit();
    }
  }

 private:
  void Convert(int frames) {
    if (!swr_) {
      out_.left.insert(out_.left.end(), l_.begin(), l_.begin() + frames);
      out_.right.insert(out_.right.end(), r_.begin(), r_.begin() + frames);
      return;
    }
    const int room = swr_get_out_samples(swr_, frames);
    if (room <= 0) return;
    const std::size_t at = out_.left.size();
    out_.left.resize(at + room);
    out_.right.resize(at + room);
    uint8_t* dst[2] = {reinterpret_cast<uint8_t*>(out_.left.data() + at),
                       reinterpret_cast<uint8_t*>(out_.right.data() + at)};
    const uint8_t* src[2] = {reinterpret_cast<const uint8_t*>(l_.data()),
                             reinterpret_cast<const uint8_t*>(r_.data())};
    const int got = swr_convert(swr_, dst, room, frames ? src : nullptr, frames);
    out_.left.resize(at + std::max(got, 0));
    out_.right.resize(at + std::max(got, 0));
  }

  TDecodedAudio& out_;
  int channels_;
  std::int64_t maxFrames_;
  SwrContext* swr_ = nullptr;
  bool failed_ = false;
  std::vector<float> l_, r_;
};

std::string DecodeWithSndfile(const TRegularFile& file, double outputRate, TDecodedAudio& out) {
  SF_INFO info{};
  SNDFILE* sf = sf_open_fd(file.Fd(), SFM_READ, &info, 0);
  if (!sf) return sf_strerror(nullptr);
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> closer(sf, &sf_close);
  if (info.channels < 1 || info.samplerate <= 0) return "no sound in the file";
  // An Ogg file cut off before its last page has no length libsndfile can tell (it reports the
  // largest count): it is decoded to where it ends and counted as it goes, like any other.
  const bool lengthKnown = info.frames >= 0 && info.frames != SF_COUNT_MAX;
  if (lengthKnown && static_cast<double>(info.frames) > kMaxAudioSeconds * info.samplerate) return kTooLong;
  TStereoSink sink(out, info.channels, info.samplerate, outputRate, lengthKnown ? info.frames : 0);
  if (sink.Failed()) return "the resampler could not be set up";
  std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * info.channels);
  for (;;) {
    const sf_count_t got = sf_readf_float(sf, chunk.data(), kChunkFrames);
    if (got <= 0) break;
    if (const char* refused = sink.Add(chunk.data(), static_cast<int>(got))) return refused;
  }
  if (sf_error(sf) != SF_ERR_NO_ERROR) return sf_strerror(sf);
  sink.Finish();
  return {};
}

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

struct TFfmpeg {
  int fd = -1;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  ~TFfmpeg() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

std::string DecodeWithFfmpeg(const TRegularFile& file, double outputRate, TDecodedAudio& out) {
  TFfmpeg ff;
  ff.fd = file.Fd();
  constexpr int kIoBuffer = 32768;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  ff.io = avio_alloc_context(buffer, kIoBuffer, 0, &ff.fd, &ReadFd, nullptr, &SeekFd);
  if (!ff.io || !ff.packet || !ff.frame) return "out of memory";
  ff.format = avformat_alloc_context();
  ff.format->pb = ff.io;
  // A playlist or concat list in the file never makes FFmpeg open other files or URLs: that
  // could wait on the network for as long as it likes.
  ff.format->io_open = [](AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
  };
  if (avformat_open_input(&ff.format, nullptr, nullptr, nullptr) < 0) return "not a readable audio file";
  if (avformat_find_stream_info(ff.format, nullptr) < 0) return "not a readable audio file";
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(ff.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream < 0 || !decoder) return "no sound in the file";
  ff.codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(ff.codec, ff.format->streams[stream]->codecpar);
  if (avcodec_open2(ff.codec, decoder, nullptr) < 0) return "the sound cannot be decoded";
  const int channels = ff.codec->ch_layout.nb_channels;
  const int rate = ff.codec->sample_rate;
  const int format = ff.codec->sample_fmt;
  if (channels < 1 || rate <= 0) return "no sound in the file";
  // Every frame to interleaved float at the file's own rate and layout.
  if (swr_alloc_set_opts2(&ff.swr, &ff.codec->ch_layout, AV_SAMPLE_FMT_FLT, rate, &ff.codec->ch_layout,
                          ff.codec->sample_fmt, rate, 0, nullptr) < 0 ||
      swr_init(ff.swr) < 0)
    return "the sound cannot be converted";
  const std::int64_t expected =
      ff.format->duration > 0 ? av_rescale(ff.format->duration, rate, AV_TIME_BASE) : 0;
  TStereoSink sink(out, channels, rate, outputRate, expected);
  if (sink.Failed()) return "the resampler could not be set up";
  std::vector<float> chunk;
  auto drain = [&]() -> std::string {
    while (avcodec_receive_frame(ff.codec, ff.frame) >= 0) {
      // The converter reads the layout it was set up for: a damaged stream that changes it
      // midway would have it read past the frame's planes.
      if (ff.frame->format != format || ff.frame->sample_rate != rate ||
          ff.frame->ch_layout.nb_channels != channels)
        return "the sound cannot be converted";
      const int n = ff.frame->nb_samples;
      chunk.resize(static_cast<std::size_t>(n) * channels);
      uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(chunk.data())};
      const int got = swr_convert(ff.swr, dst, n, const_cast<const uint8_t**>(ff.frame->extended_data), n);
      av_frame_unref(ff.frame);
      if (const char* refused = got > 0 ? sink.Add(chunk.data(), got) : nullptr) return refused;
    }
    return {};
  };
  // A damaged sample table can point every chunk at the same bytes, so a few kilobytes read as
  // hours: no real file yields packets of many times its own size. Empty packets cost too.
  const auto budget = 8 * static_cast<std::int64_t>(file.Size()) + 65536;
  std::int64_t packetBytes = 0;
  while (av_read_frame(ff.format, ff.packet) >= 0) {
    packetBytes += ff.packet->size + 16;
    if (packetBytes > budget) return "not a readable audio file";
    if (ff.packet->stream_index == stream && avcodec_send_packet(ff.codec, ff.packet) >= 0)
      if (std::string e = drain(); !e.empty()) return e;
    av_packet_unref(ff.packet);
  }
  avcodec_send_packet(ff.codec, nullptr);
  if (std::string e = drain(); !e.empty()) return e;
  sink.Finish();
  if (out.fileFrames == 0) return "no sound in the file";
  return {};
}

}  // namespace

bool IsTrack0Extension(const std::string& ext) {
  for (const char* e : {".wav", ".wave", ".wma", ".mp3", ".ogg"})
    if (ext == e) return true;
  return false;
}

std::string DecodeAudioFile(const std::string& path, double outputRate, TDecodedAudio& out) {
  const std::string ext = LowerExtension(path);
  if (!IsTrack0Extension(ext)) return "not an audio file";
  TRegularFile file;
  if (std::string error = file.Open(path); !error.empty()) return error;
  TDecodedAudio decoded;
  decoded.path = path;
  const std::string error = ext == ".wma" ? DecodeWithFfmpeg(file, outputRate, decoded)
                                          : DecodeWithSndfile(file, outputRate, decoded);
  if (!error.empty()) return error;
  if (decoded.left.empty()) return "no sound in the file";
  out = std::move(decoded);
  return {};
}

}  // namespace qv
