// Seeks in MP3 and WMA files land on the very frames that reading the file through gives,
// sample for sample: the lyrics timing data store exact frames. A damaged MP3 plays past its
// damage, and its count and seeks are as exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "audio/io/audio_stream.h"
#include "soundfile/soundfile_messages.h"
#include "audio/audio_messages.h"
#include "source_fixtures.h"
#include "temp_dir.h"

using namespace qv;
using qvtest::Distinct;
using qvtest::FfmpegFrames;
using qvtest::Garbage;
using qvtest::Open;
using qvtest::OpenCounter;
using qvtest::Peak;
using qvtest::ReadAll;

namespace {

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

// The offset of the first MPEG-1 Layer III frame (44.1 kHz, as the fixture is) that starts at or
// after at.
std::size_t FrameEdgeAfter(const std::string& mp3, std::size_t at) {
  static constexpr int kKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  std::size_t p = 0;
  while (p < at && p + 4 <= mp3.size()) {
    const auto b2 = static_cast<unsigned char>(mp3[p + 2]);
    const std::size_t bytes = 144000u * kKbps[b2 >> 4] / 44100u + ((b2 >> 1) & 1u);
    if (bytes == 0) return std::string::npos;
    p += bytes;
  }
  return p;
}

// 64 kB of garbage in the middle of an MP3, between two frames or over its frames: the file
// is read through to its end, and counted as FFmpeg counts it; every reader of it reads the same
// frames; a seek beyond the damage lands as exactly as in a clean file; the stream counts it the
// same and says once that the file is damaged and plays on.
TEST(SeekExact, ADamagedMp3PlaysPastItsDamage) {
  qvtest::TempDir dir;
  constexpr int kRate = 44100, kSeconds = 40;
  constexpr std::int64_t kMp3Frame = 1152;
  const auto clean = dir / "clean.mp3";
  ASSERT_TRUE(qvtest::WriteSound(clean, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate, 2,
                                 Distinct(kRate, kSeconds * kRate)));
  const std::string bytes = qvtest::ReadFile(clean);
  const std::size_t middle = bytes.size() / 2, edge = FrameEdgeAfter(bytes, middle);
  ASSERT_NE(edge, std::string::npos);
  const std::string garbage = Garbage(64 * 1024);
  ASSERT_GT(bytes.size(), middle + garbage.size() + 65536);
  struct Damage {
    const char* name;
    std::string file;
    std::int64_t lostFrames;  // MP3 frames of the sound lost with it; -1: as many as the garbage covered
  } damages[] = {
      // The frame before the garbage goes with it: its end might have been written over.
      {"inserted.mp3", bytes.substr(0, edge) + garbage + bytes.substr(edge), 1},
      {"written_over.mp3", bytes.substr(0, middle) + garbage + bytes.substr(middle + garbage.size()), -1},
  };
  std::unique_ptr<IAudioSource> cleanSource = Open(clean);
  const std::vector<float> cleanSound = ReadAll(*cleanSource);
  EXPECT_FALSE(cleanSource->Damaged());
  const std::int64_t middleFrame = static_cast<std::int64_t>(cleanSound.size() / 4);
  for (const Damage& d : damages) {
    const auto path = dir / d.name;
    qvtest::WriteFile(path, d.file);
    std::unique_ptr<IAudioSource> source = Open(path);
    ASSERT_TRUE(source) << d.name;
    const std::vector<float> through = ReadAll(*source);
    const auto total = static_cast<std::int64_t>(through.size() / 2);
    const std::int64_t ffmpeg = FfmpegFrames(path);
    EXPECT_NEAR(static_cast<double>(total), static_cast<double>(ffmpeg), kRate)
        << d.name << ": counted as FFmpeg counts it";
    // The damage is left out, and the sound after it is the file's own: the clean file's, as
    // many MP3 frames later as the damage took, from a few frames after it on. The frames next
    // to it play as silence, never as the noise they would decode to.
    const std::int64_t after = middleFrame + 100000;
    std::int64_t lost = -1;
    for (std::int64_t frames = 0; frames * kMp3Frame < kRate * 10 && lost < 0; ++frames)
      if (std::equal(through.begin() + 2 * after, through.begin() + 2 * (after + 20000),
                     cleanSound.begin() + 2 * (after + frames * kMp3Frame)))
        lost = frames;
    EXPECT_EQ(lost, d.lostFrames < 0 ? lost : d.lostFrames) << d.name;
    EXPECT_GT(lost, -1) << d.name << ": the sound after the damage is the file's";
    EXPECT_LE(Peak(through), Peak(cleanSound) + 0.01f) << d.name << ": no noise where the damage was";
    EXPECT_TRUE(source->Damaged()) << d.name;
    EXPECT_EQ(qv::AudioFileReason(source->Error()), "") << d.name;
    std::unique_ptr<IAudioSource> counter = OpenCounter(*source, path);
    EXPECT_TRUE(ReadAll(*counter) == through) << d.name << ": the count reads what the source reads";
    // Seeks: beyond the damage first (before anything knows of it), back before it, the frames
    // right after it, the end.
    const std::int64_t damageAt = middleFrame;
    // The same again once the source has had its time to prepare.
    std::unique_ptr<IAudioSource> seeker = Open(path);
    std::vector<float> got(2 * 3000);
    for (const bool prepared : {false, true}) {
      for (int steps = 0; prepared && seeker->Prepare(); ++steps) ASSERT_LT(steps, 100000) << d.name;
      for (const std::int64_t frame : {total * 3 / 4 + 7, damageAt - 40000, damageAt - 2000, damageAt + 1000,
                                       damageAt + 100000 + 577, total - 3000, int64_t{5}, total * 7 / 8}) {
        ASSERT_TRUE(seeker->Seek(frame)) << d.name << " " << frame;
        ASSERT_EQ(seeker->Read(got.data(), 3000), 3000) << d.name << " " << frame;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), through.begin() + 2 * frame))
            << d.name << " seek to " << frame << (prepared ? ", prepared" : "");
      }
    }
    // A seek past the end fails, and leaves the source able to go on just after where it was.
    const std::int64_t before = total / 3;
    ASSERT_TRUE(seeker->Seek(before)) << d.name;
    ASSERT_EQ(seeker->Read(got.data(), 3000), 3000) << d.name;
    EXPECT_FALSE(seeker->Seek(total + 20000)) << d.name;
    ASSERT_TRUE(seeker->Seek(before + 3100)) << d.name;
    ASSERT_EQ(seeker->Read(got.data(), 3000), 3000) << d.name;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), through.begin() + 2 * (before + 3100))) << d.name;
    // The stream that track 0 plays: the same count, and the message once.
    std::shared_ptr<TAudioStream> stream;
    ASSERT_EQ(qv::AudioFileReason(TAudioStream::Open(path.string(), kRate, stream)), "") << d.name;
    for (int i = 0; i < 60000 && stream->FileFrames() < 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(stream->FileFrames(), total) << d.name;
    const TPlayProblem problem = stream->TakeProblem();
    EXPECT_EQ(PlayProblemReason(problem), kFileDamaged) << d.name;
    EXPECT_EQ(AudioPlayProblemMessage(path.string(), problem),
              std::string("The audio file \"") + d.name +
                  "\" is damaged: what cannot be read is skipped, and it plays on.");
    EXPECT_EQ(PlayProblemReason(stream->TakeProblem()), "") << d.name;
  }
}

// Tags before and after the frames are no damage: an ID3v2 tag, an APE tag and an ID3v1 tag
// leave the sound as it is, and nothing is said.
TEST(SeekExact, TagsAroundAnMp3AreNoDamage) {
  qvtest::TempDir dir;
  const auto plain = dir / "plain.mp3";
  ASSERT_TRUE(qvtest::WriteSound(plain, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, Distinct(44100, 5 * 44100)));
  const std::string frames = qvtest::ReadFile(plain);
  // ID3v2.3 with a 2,000-byte body (its size in 7-bit bytes): a title, then padding.
  std::string id3v2 = std::string("ID3\x03\x00\x00", 6) + std::string("\x00\x00\x0f\x50", 4);
  id3v2 += std::string("TIT2\x00\x00\x00\x06\x00\x00\x00Take", 14);
  id3v2.resize(10 + 2000, '\0');
  std::string ape = "APETAGEX" + Garbage(3000) + "APETAGEX" + std::string(24, '\0');
  std::string id3v1 = "TAG" + std::string(125, ' ');
  const std::vector<float> sound = ReadAll(*Open(plain));
  for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{
           {"id3v2.mp3", id3v2 + frames},
           {"id3v1.mp3", frames + id3v1},
           {"all.mp3", id3v2 + frames + ape + id3v1}}) {
    const auto path = dir / name;
    qvtest::WriteFile(path, file);
    std::unique_ptr<IAudioSource> source = Open(path);
    ASSERT_TRUE(source) << name;
    EXPECT_TRUE(ReadAll(*source) == sound) << name;
    EXPECT_FALSE(source->Damaged()) << name;
    EXPECT_EQ(qv::AudioFileReason(source->Error()), "") << name;
  }
}

// A WMA file with garbage between its packets or over them plays past the damage too, where
// FFmpeg alone stops at the data's declared end or at the damage itself: between its packets
// only the packet it cut in two is lost, over them what the garbage covered; seeks beyond the
// damage land as exactly as in a clean file, and the file is told as damaged.
TEST(SeekExact, ADamagedWmaPlaysPastItsDamage) {
  qvtest::TempDir dir;
  constexpr int kRate = 44100, kSeconds = 20;
  const auto clean = dir / "clean.wma";
  ASSERT_TRUE(qvtest::WriteWmaFrames(clean, kRate, Distinct(kRate, kSeconds * kRate)));
  const std::string bytes = qvtest::ReadFile(clean);
  const std::size_t middle = bytes.size() / 2;
  const std::string garbage = Garbage(64 * 1024);
  ASSERT_GT(bytes.size(), middle + garbage.size() + 65536);
  const auto cleanFrames = static_cast<std::int64_t>(ReadAll(*Open(clean)).size() / 2);
  // The sound the garbage covers when written over packets.
  const auto covered =
      static_cast<std::int64_t>(static_cast<double>(garbage.size()) / bytes.size() * cleanFrames);
  struct Damage {
    const char* name;
    std::string file;
    std::int64_t mostLost;
  } damages[] = {
      {"inserted.wma", bytes.substr(0, middle) + garbage + bytes.substr(middle), kRate / 2},
      {"written_over.wma", bytes.substr(0, middle) + garbage + bytes.substr(middle + garbage.size()),
       covered + kRate},
  };
  for (const auto& [name, file, mostLost] : damages) {
    const auto path = dir / name;
    qvtest::WriteFile(path, file);
    std::unique_ptr<IAudioSource> source = Open(path);
    ASSERT_TRUE(source) << name;
    const std::vector<float> through = ReadAll(*source);
    const auto total = static_cast<std::int64_t>(through.size() / 2);
    EXPECT_EQ(qv::AudioFileReason(source->Error()), "") << name;
    EXPECT_TRUE(source->Damaged()) << name;
    EXPECT_GE(total, cleanFrames - mostLost) << name << ": it plays past the damage";
    EXPECT_LE(total, cleanFrames) << name;
    // The packet before the damage goes with it, which FFmpeg alone decodes as far as it can.
    EXPECT_GE(total + kRate / 2, FfmpegFrames(path)) << name << ": as much as FFmpeg alone reads";
    std::unique_ptr<IAudioSource> counter = OpenCounter(*source, path);
    EXPECT_TRUE(ReadAll(*counter) == through) << name;
    std::vector<float> got(2 * 3000);
    for (const std::int64_t frame : {total * 3 / 4 + 7, total / 4, total - 3000, total * 5 / 8}) {
      ASSERT_TRUE(source->Seek(frame)) << name << " " << frame;
      ASSERT_EQ(source->Read(got.data(), 3000), 3000) << name << " " << frame;
      EXPECT_TRUE(std::equal(got.begin(), got.end(), through.begin() + 2 * frame)) << name << " seek to " << frame;
    }
  }
}

}  // namespace
