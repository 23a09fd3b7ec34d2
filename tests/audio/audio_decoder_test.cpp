#include "audio/io/audio_decoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "audio_fixtures.h"
#include "temp_dir.h"

namespace {

constexpr double kOut = 44100;

// Each format decodes to the same exact frame count on every run; a library upgrade that
// changes a count fails here before it breaks the lyrics timing files.
TEST(AudioDecoder, EveryFormatGivesItsExactFrameCountAndItsSound) {
  qvtest::TempDir dir;
  struct Case {
    const char* name;
    int format;  // 0: WMA
    int rate;
    int channels;
    int written;
    std::int64_t frames;  // what the decoder reports
  } cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 60000, 60000},
      {"B.WAVE", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, 30000, 30000},
      {"c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 60000, 60000},
      {"d.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 60000, 60000},  // encoder delay removed
      {"e.wma", 0, 44100, 2, 60000, 59392},  // whole 2048-frame blocks of the decoder
  };
  for (const Case& c : cases) {
    const auto path = dir / c.name;
    if (c.format == 0)
      ASSERT_TRUE(qvtest::WriteWma(path, c.rate, c.written, 1000)) << c.name;
    else
      ASSERT_TRUE(qvtest::WriteSound(path, c.format, c.rate, c.channels,
                                     qvtest::Sine(1000, c.rate, c.written, c.channels)))
          << c.name;
    for (int run = 0; run < 2; ++run) {
      qv::TDecodedAudio audio;
      ASSERT_EQ(qv::DecodeAudioFile(path.string(), kOut, audio), "") << c.name;
      EXPECT_EQ(audio.fileFrames, c.frames) << c.name;
      EXPECT_EQ(audio.fileRate, c.rate) << c.name;
      EXPECT_EQ(audio.rate, kOut);
      // Resampled to the stream's rate: as many frames as the file's length takes there.
      const double expected = static_cast<double>(c.frames) * kOut / c.rate;
      EXPECT_NEAR(static_cast<double>(audio.left.size()), expected, 64) << c.name;
      ASSERT_EQ(audio.left.size(), audio.right.size());
      const std::size_t mid = audio.left.size() / 2;
      EXPECT_NEAR(qvtest::LevelDb(audio.left.data() + mid, 4410), 20 * std::log10(0.5), 1.0) << c.name;
      EXPECT_NEAR(qvtest::LevelDb(audio.right.data() + mid, 4410), 20 * std::log10(0.5), 1.0) << c.name;
    }
  }
}

TEST(AudioDecoder, ResamplingKeepsThePitch) {
  qvtest::TempDir dir;
  const auto path = dir / "tone.wav";
  ASSERT_TRUE(qvtest::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1,
                                 qvtest::Sine(1000, 48000, 48000, 1)));
  qv::TDecodedAudio audio;
  ASSERT_EQ(qv::DecodeAudioFile(path.string(), kOut, audio), "");
  // Upward zero crossings over the middle half second: 500 of a 1 kHz tone.
  int crossings = 0;
  for (std::size_t i = 11025; i < 11025 + 22050; ++i)
    if (audio.left[i - 1] < 0 && audio.left[i] >= 0) ++crossings;
  EXPECT_NEAR(crossings, 500, 1);
  // A real resampler: the tone stays clean (no nearest-sample steps).
  double err = 0;
  for (std::size_t i = 11025; i < 11025 + 22050; ++i) {
    err = std::max<double>(err, std::fabs(audio.left[i] - audio.left[i - 1]));
  }
  EXPECT_LT(err, 0.5 * 2 * std::numbers::pi * 1000 / kOut * 1.05);
}

TEST(AudioDecoder, BadInputIsRefusedWithAReasonAndLeavesTheOutputAlone) {
  qvtest::TempDir dir;
  qvtest::WriteFile(dir / "text.wav", "this is not a sound file at all");
  qvtest::WriteFile(dir / "text.wma", "this is not a sound file at all");
  ASSERT_TRUE(qvtest::WriteSound(dir / "whole.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                                 qvtest::Sine(440, 44100, 44100, 2)));
  const std::string whole = qvtest::ReadFile(dir / "whole.ogg");
  qvtest::WriteFile(dir / "cut.ogg", whole.substr(0, 200));
  ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.wav");

  qv::TDecodedAudio audio;
  audio.path = "kept";
  for (const char* name :
       {"text.wav", "text.wma", "cut.ogg", "pipe.mp3", "folder.wav", "missing.wav", "take.flac"}) {
    EXPECT_NE(qv::DecodeAudioFile((dir / name).string(), kOut, audio), "") << name;
    EXPECT_EQ(audio.path, "kept") << name;
  }
}

}  // namespace
