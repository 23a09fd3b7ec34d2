#pragma once
// Sound files and the program's readers of them, for the tests of damaged and exact reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "soundfile/soundfile_messages.h"
#include "../audio/audio_fixtures.h"
#include "song/regular_file.h"
#include "soundfile/io/audio_source.h"

namespace qvtest {

using qv::IAudioSource;
using qv::OpenAudioSource;
using qv::TRegularFile;

// Every frame a value of its own: a ramp on the left, a gliding tone with a little noise on the
// right, so that a frame found a few frames off can never match (the ramp's neighbours differ by
// 1e-4, far beyond any tolerance below).
inline std::vector<float> Distinct(int rate, int frames) {
  std::vector<float> v(2 * static_cast<std::size_t>(frames));
  unsigned noise = 1;
  for (int i = 0; i < frames; ++i) {
    noise = noise * 1103515245u + 12345u;
    v[2 * static_cast<std::size_t>(i)] = static_cast<float>((i * 7) % 32768 - 16384) / 65536.0f;
    v[2 * static_cast<std::size_t>(i) + 1] =
        0.3f * static_cast<float>(std::sin(2 * M_PI * (200 + (i % 5000) / 10.0) * i / rate)) +
        static_cast<float>((noise >> 16) % 1000) / 10000.0f;
  }
  return v;
}

inline std::unique_ptr<IAudioSource> Open(const std::filesystem::path& path) {
  TRegularFile file;
  EXPECT_EQ(file.Open(path).Reason, "");
  std::unique_ptr<IAudioSource> source;
  EXPECT_EQ(qv::AudioFileReason(OpenAudioSource(std::move(file), path.extension().string(), source)), "") << path;
  return source;
}

// The count's reader, as the stream opens it: a sibling where the source has one.
inline std::unique_ptr<IAudioSource> OpenCounter(IAudioSource& source, const std::filesystem::path& path) {
  TRegularFile file;
  EXPECT_EQ(file.Open(path).Reason, "");
  std::unique_ptr<IAudioSource> counter = source.Sibling(file);
  return counter ? std::move(counter) : Open(path);
}

inline std::vector<float> ReadAll(IAudioSource& source) {
  std::vector<float> all, block(4096 * static_cast<std::size_t>(source.Info().channels));
  for (long got; (got = source.Read(block.data(), 4096)) > 0;)
    all.insert(all.end(), block.begin(), block.begin() + got * source.Info().channels);
  return all;
}

// What FFmpeg decodes of a file: its frames, counted.
inline std::int64_t FfmpegFrames(const std::filesystem::path& path) {
  av_log_set_level(AV_LOG_QUIET);  // it says what it skips, frame by frame
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
  const AVCodec* codec = nullptr;
  const int stream = avformat_find_stream_info(format, nullptr) < 0
                         ? -1
                         : av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  AVCodecContext* context = stream >= 0 ? avcodec_alloc_context3(codec) : nullptr;
  std::int64_t frames = -1;
  if (context && avcodec_parameters_to_context(context, format->streams[stream]->codecpar) >= 0 &&
      avcodec_open2(context, codec, nullptr) >= 0) {
    frames = 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(context, frame) >= 0) frames += frame->nb_samples;
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream) avcodec_send_packet(context, packet);
      av_packet_unref(packet);
      drain();
    }
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
  }
  avcodec_free_context(&context);
  avformat_close_input(&format);
  return frames;
}

inline float Peak(const std::vector<float>& sound) {
  float peak = 0;
  for (const float x : sound) peak = std::max(peak, std::fabs(x));
  return peak;
}

// Bytes as damage leaves them: no pattern a decoder could lock on to.
inline std::string Garbage(std::size_t bytes) {
  std::string g(bytes, '\0');
  unsigned x = 12345;
  for (char& c : g) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return g;
}

}  // namespace qvtest
