// Seeks in MP3 and WMA files land on the very frames that reading the file through gives,
// sample for sample: the lyrics timing data store exact frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/io/audio_source.h"
#include "audio_fixtures.h"
#include "song/regular_file.h"
#include "temp_dir.h"

using namespace qv;

namespace {

// Every frame a value of its own: a ramp on the left, a gliding tone with a little noise on the
// right, so that a frame found a few frames off can never match (the ramp's neighbours differ by
// 1e-4, far beyond any tolerance below).
std::vector<float> Distinct(int rate, int frames) {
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

std::unique_ptr<IAudioSource> Open(const std::filesystem::path& path) {
  TRegularFile file;
  EXPECT_EQ(file.Open(path), "");
  std::unique_ptr<IAudioSource> source;
  EXPECT_EQ(OpenAudioSource(std::move(file), path.extension().string(), source), "") << path;
  return source;
}

// The count's reader, as the stream opens it: a sibling where the source has one.
std::unique_ptr<IAudioSource> OpenCounter(IAudioSource& source, const std::filesystem::path& path) {
  TRegularFile file;
  EXPECT_EQ(file.Open(path), "");
  std::unique_ptr<IAudioSource> counter = source.Sibling(file);
  return counter ? std::move(counter) : Open(path);
}

std::vector<float> ReadAll(IAudioSource& source) {
  std::vector<float> all, block(4096 * static_cast<std::size_t>(source.Info().channels));
  for (long got; (got = source.Read(block.data(), 4096)) > 0;)
    all.insert(all.end(), block.begin(), block.begin() + got * source.Info().channels);
  return all;
}

// A table of seeks, played in order on one source: forward, backward, at the start and the end,
// before the source has had time to prepare and the file has been counted, and after.
TEST(SeekExact, EverySeekGivesTheFramesReadingThroughGives) {
  qvtest::TempDir dir;
  constexpr int kSeconds = 40;
  constexpr int kMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  struct File {
    const char* name;
    int rate;
    int format;       // 0: WMA
    float tolerance;  // MPEG-2 and 2.5: the decoder rounds the last bit otherwise after a seek
  } files[] = {
      {"a.mp3", 44100, kMp3, 0},        {"b.mp3", 48000, kMp3, 0},
      {"c.mp3", 22050, kMp3, 1.0e-6f},  {"e.mp3", 16000, kMp3, 1.0e-6f},
      {"f.mp3", 11025, kMp3, 1.0e-6f},  {"d.wma", 44100, 0, 0},
  };
  for (const File& f : files) {
    const auto path = dir / f.name;
    if (f.format == 0)
      ASSERT_TRUE(qvtest::WriteWmaFrames(path, f.rate, Distinct(f.rate, kSeconds * f.rate))) << f.name;
    else
      ASSERT_TRUE(qvtest::WriteSound(path, f.format, f.rate, 2, Distinct(f.rate, kSeconds * f.rate)))
          << f.name;
    const std::vector<float> through = ReadAll(*Open(path));
    const auto total = static_cast<std::int64_t>(through.size() / 2);
    ASSERT_GT(total, (kSeconds - 1) * f.rate) << f.name;
    const std::int64_t s = f.rate;
    struct Step {
      std::int64_t frame;
      bool prepareFirst;  // let the source use its time, and the count read the file, before this seek
    } steps[] = {
        {5 * s + 3, false},      // forward, before any preparation
        {1 * s, false},          // backward
        {30 * s + 1151, false},  // far ahead, beyond what was prepared
        {12 * s + 577, false},   // back again
        {0, true},               // the start, after preparation
        {35 * s + 1, false},     // far ahead, prepared
        {2 * s, false},          // backward
        {2 * s + 4000, false},   // a little forward
        {total - 3000, false},   // the end
        {20 * s + 1152, false},  // the middle, on an MP3 frame's edge
        {131072, false},         // where the part read at a stream's open ends
    };
    std::vector<Step> all(std::begin(steps), std::end(steps));
    // A first seek after a restart is wrong only now and then: a sweep of frames all over.
    for (std::int64_t k = 0; k < 48; ++k) all.push_back({(total - 3000) * k / 48 + k * 131, false});
    std::unique_ptr<IAudioSource> source = Open(path);
    std::unique_ptr<IAudioSource> counter = OpenCounter(*source, path);
    std::vector<float> got(2 * 3000);
    for (const Step& step : all) {
      if (step.prepareFirst) {
        while (source->Prepare()) {
        }
        EXPECT_TRUE(ReadAll(*counter) == through) << f.name << ": the count reads what the source reads";
      }
      ASSERT_TRUE(source->Seek(step.frame)) << f.name << " " << step.frame;
      ASSERT_EQ(source->Read(got.data(), 3000), 3000) << f.name << " " << step.frame;
      int wrong = 0, first = -1;
      for (int i = 0; i < 6000; ++i)
        if (std::fabs(got[i] - through[2 * static_cast<std::size_t>(step.frame) + i]) > f.tolerance &&
            ++wrong == 1)
          first = i / 2;
      EXPECT_EQ(wrong, 0) << f.name << " seek to " << step.frame << ", first wrong frame after it " << first;
    }
  }
}

}  // namespace
