#pragma once
// Small sound files written by the tests: libsndfile for WAV, MP3 and Ogg Vorbis, libavcodec's
// WMA encoder for WMA.
#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace qvtest {

inline std::vector<float> Sine(double freq, double rate, int frames, int channels, float amplitude = 0.5f) {
  std::vector<float> v(static_cast<std::size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      v[static_cast<std::size_t>(i) * channels + c] =
          amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * freq * i / rate));
  return v;
}

// format: SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS, SF_FORMAT_MPEG | ...
inline bool WriteSound(const std::filesystem::path& path, int format, int rate, int channels,
                       const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const auto frames = static_cast<sf_count_t>(interleaved.size() / channels);
  const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
  sf_close(f);
  return ok;
}

// The whole of a sound file, interleaved; info says what the file is. False when it cannot be read.
inline bool ReadSound(const std::filesystem::path& path, SF_INFO& info, std::vector<float>& interleaved) {
  info = SF_INFO{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  interleaved.assign(static_cast<std::size_t>(info.frames) * info.channels, 0.0f);
  sf_readf_float(f, interleaved.data(), info.frames);
  sf_close(f);
  return true;
}

// A stereo WMA (wmav2) file of interleaved stereo frames; false when the encoder is missing.
inline bool WriteWmaFrames(const std::filesystem::path& path, int rate, const std::vector<float>& samples) {
  const int frames = static_cast<int>(samples.size() / 2);
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  AVFormatContext* fmt = nullptr;
  if (!codec || avformat_alloc_output_context2(&fmt, nullptr, "asf", path.c_str()) < 0) return false;
  AVStream* st = avformat_new_stream(fmt, nullptr);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->sample_rate = rate;
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->bit_rate = 128000;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  bool ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0 &&
            avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
            avformat_write_header(fmt, nullptr) >= 0;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(c, pkt) >= 0) {
      av_packet_rescale_ts(pkt, c->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(fmt, pkt);
    }
  };
  for (int at = 0; ok && at < frames; at += c->frame_size) {
    frame->nb_samples = c->frame_size;
    frame->format = c->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    frame->pts = at;
    ok = av_frame_get_buffer(frame, 0) >= 0;
    for (int ch = 0; ok && ch < 2; ++ch) {
      auto* d = reinterpret_cast<float*>(frame->data[ch]);
      for (int i = 0; i < c->frame_size; ++i)
        d[i] = at + i < frames ? samples[2 * static_cast<std::size_t>(at + i) + ch] : 0;
    }
    ok = ok && avcodec_send_frame(c, frame) >= 0;
    drain();
    av_frame_unref(frame);
  }
  avcodec_send_frame(c, nullptr);
  drain();
  if (ok) av_write_trailer(fmt);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&c);
  if (fmt->pb) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return ok;
}

// A stereo WMA file of a sine.
inline bool WriteWma(const std::filesystem::path& path, int rate, int frames, double freq) {
  return WriteWmaFrames(path, rate, Sine(freq, rate, frames, 2));
}

// Level of a stretch in dB of full scale (RMS x sqrt 2, so a full-scale sine reads 0 dB).
inline double LevelDb(const float* x, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return 10 * std::log10(std::max(2 * sum / static_cast<double>(n), 1e-30));
}

}  // namespace qvtest
