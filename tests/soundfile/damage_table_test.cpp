// Damage anywhere in an MP3 or a WMA file: at its start, inserted in its middle, written over
// its middle, written over its end. What can be read plays, is counted as FFmpeg counts it, a seek
// lands where reading through goes, and the user is told once.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "audio/io/audio_stream.h"
#include "soundfile/soundfile_messages.h"
#include "audio/audio_messages.h"
#include "source_fixtures.h"
#include "temp_dir.h"

namespace {

using namespace qv;
using qvtest::Garbage;

constexpr int kRate = 44100, kSeconds = 50;
constexpr std::int64_t kSeekTo = 45 * kRate;

struct TDamage {
  std::string name;
  std::string file;
  bool allKept;  // nothing of the sound is lost: it reads as the clean file
};

// The damaged files made from a clean one: garbage before its start (at start, which is where
// an MP3 begins, and in a WMA file where its packets begin) or over it, in its middle and at
// its end.
std::vector<TDamage> Damages(const std::string& clean, std::size_t start, const std::string& ext,
                             const std::vector<std::size_t>& startBytes) {
  std::vector<TDamage> out;
  for (const std::size_t bytes : startBytes)
    out.push_back({"start_" + std::to_string(bytes) + ext,
                   clean.substr(0, start) + Garbage(bytes) + clean.substr(start), true});
  out.push_back({"start_written_over" + ext,
                 clean.substr(0, start) + Garbage(16384) + clean.substr(start + 16384), false});
  const std::string g = Garbage(64 * 1024);
  const std::size_t middle = clean.size() / 3;  // before the seek's place
  out.push_back({"inserted" + ext, clean.substr(0, middle) + g + clean.substr(middle), false});
  out.push_back({"written_over" + ext, clean.substr(0, middle) + g + clean.substr(middle + g.size()), false});
  out.push_back({"end" + ext, clean.substr(0, clean.size() - 16384) + Garbage(16384), false});
  return out;
}

// The read calls this process has made so far.
std::int64_t ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = -1;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return -1;
}

// The read calls a seek to 45 s and the read after it take on a fresh reader of the file.
std::int64_t SeekReads(const std::filesystem::path& path, std::vector<float>& got) {
  std::unique_ptr<IAudioSource> seeker = qvtest::Open(path);
  const std::int64_t before = ReadCalls();
  EXPECT_TRUE(seeker->Seek(kSeekTo)) << path;
  EXPECT_EQ(seeker->Read(got.data(), 3000), 3000) << path;
  return ReadCalls() - before;
}

// Reads each damaged file through, counts it, seeks in it, and plays it as track 0 does.
void CheckDamages(const std::filesystem::path& dir, const std::filesystem::path& clean,
                  const std::vector<TDamage>& damages, bool ffmpegReadsPast, std::int64_t ffmpegSlack) {
  const std::vector<float> cleanSound = qvtest::ReadAll(*qvtest::Open(clean));
  const auto cleanFrames = static_cast<std::int64_t>(cleanSound.size() / 2);
  ASSERT_GT(cleanFrames, kSeekTo + kRate);
  std::vector<float> got(2 * 3000);
  const std::int64_t cleanSeekReads = SeekReads(clean, got);
  for (const TDamage& d : damages) {
    const auto path = dir / d.name;
    qvtest::WriteFile(path, d.file);
    std::unique_ptr<IAudioSource> source = qvtest::Open(path);
    ASSERT_TRUE(source) << d.name;
    const std::vector<float> through = qvtest::ReadAll(*source);
    const auto total = static_cast<std::int64_t>(through.size() / 2);
    EXPECT_EQ(qv::AudioFileReason(source->Error()), "") << d.name;
    EXPECT_TRUE(source->Damaged()) << d.name;
    if (d.allKept) {
      EXPECT_TRUE(through == cleanSound) << d.name << ": the sound of the file without the garbage";
    }
    EXPECT_LE(total, cleanFrames) << d.name;
    EXPECT_GE(total, kSeekTo + 3000) << d.name;
    // FFmpeg reads past damage in an MP3 as well, and counts what it makes of the garbage; in
    // a WMA file it stops at the damage.
    const std::int64_t ffmpeg = qvtest::FfmpegFrames(path);
    if (ffmpegReadsPast)
      EXPECT_NEAR(static_cast<double>(total), static_cast<double>(ffmpeg), static_cast<double>(ffmpegSlack)) << d.name;
    else
      EXPECT_GE(total + ffmpegSlack, ffmpeg) << d.name << ": as much as FFmpeg reads";
    // A seek to 45 s, on a fresh source and on the one that read the file through. The fresh
    // one goes there as it would in the clean file: looking past the damage costs no more reads
    // than a few (one per byte of it made every seek fall silent for a moment).
    const std::int64_t seekReads = SeekReads(path, got);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), through.begin() + 2 * kSeekTo)) << d.name << ": seek to 45 s";
    EXPECT_LE(seekReads, cleanSeekReads + 16) << d.name << ": read calls of the seek";
    ASSERT_TRUE(source->Seek(kSeekTo)) << d.name;
    ASSERT_EQ(source->Read(got.data(), 3000), 3000) << d.name;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), through.begin() + 2 * kSeekTo)) << d.name << ": seek to 45 s";
    // As track 0 plays it: the same count, and the message once.
    std::shared_ptr<TAudioStream> stream;
    ASSERT_EQ(qv::AudioFileReason(TAudioStream::Open(path.string(), kRate, stream)), "") << d.name;
    for (int i = 0; i < 120000 && stream->FileFrames() < 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(stream->FileFrames(), total) << d.name;
    EXPECT_EQ(AudioPlayProblemMessage(path.string(), stream->TakeProblem()),
              "The audio file \"" + d.name + "\" is damaged: what cannot be read is skipped, and it plays on.");
    EXPECT_EQ(PlayProblemReason(stream->TakeProblem()), "") << d.name;
  }
}

TEST(DamagedFile, AnMp3IsReadPastItsDamageWhereverItIs) {
  qvtest::TempDir dir;
  const auto plain = dir / "plain.mp3";
  ASSERT_TRUE(qvtest::WriteSound(plain, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate, 2,
                                 qvtest::Distinct(kRate, kSeconds * kRate)));
  // An ID3v2.3 tag of 1,000 bytes before the frames: garbage comes before it.
  std::string id3 = std::string("ID3\x03\x00\x00", 6) + std::string("\x00\x00\x07\x5e", 4);
  id3 += std::string("TIT2\x00\x00\x00\x06\x00\x00\x00Take", 14);
  id3.resize(10 + 990, '\0');
  const std::string clean = id3 + qvtest::ReadFile(plain);
  const auto cleanPath = dir / "clean.mp3";
  qvtest::WriteFile(cleanPath, clean);
  CheckDamages(dir.path(), cleanPath, Damages(clean, 0, ".mp3", {417, 4096, 16384, 65536}), true, 4 * 1152);
}

// The data object's packets begin after the header object and the data object's own header.
std::size_t AsfPacketsStart(const std::string& file) {
  std::uint64_t header = 0;
  for (int i = 7; i >= 0; --i) header = header << 8 | static_cast<unsigned char>(file[16 + static_cast<std::size_t>(i)]);
  return static_cast<std::size_t>(header) + 50;
}

TEST(DamagedFile, AWmaIsReadPastItsDamageWhereverItIs) {
  qvtest::TempDir dir;
  const auto cleanPath = dir / "clean.wma";
  ASSERT_TRUE(qvtest::WriteWmaFrames(cleanPath, kRate, qvtest::Distinct(kRate, kSeconds * kRate)));
  const std::string clean = qvtest::ReadFile(cleanPath);
  CheckDamages(dir.path(), cleanPath, Damages(clean, AsfPacketsStart(clean), ".wma", {417, 16384}), false, kRate / 2);
}

// No good frame at all: refused with the reason, as before.
TEST(DamagedFile, AFileOfGarbageIsRefused) {
  qvtest::TempDir dir;
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"garbage.mp3", Garbage(65536)},
           {"tagged_garbage.mp3", std::string("ID3\x03\x00\x00\x00\x00\x00\x10", 10) + std::string(16, '\0') + Garbage(65536)},
           {"garbage.wma", Garbage(65536)}}) {
    const auto path = dir / name;
    qvtest::WriteFile(path, bytes);
    TRegularFile file;
    ASSERT_EQ(file.Open(path).Reason, "");
    std::unique_ptr<IAudioSource> source;
    EXPECT_NE(qv::AudioFileReason(OpenAudioSource(std::move(file), path.extension().string(), source)), "") << name;
    EXPECT_FALSE(source) << name;
    std::shared_ptr<TAudioStream> stream;
    EXPECT_NE(qv::AudioFileReason(TAudioStream::Open(path.string(), kRate, stream)), "") << name;
  }
}

}  // namespace

namespace {

std::string Le(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// A file of another format named .mp3 is read by its content, as before, and never searched for
// frames: a WAV whose samples happen to hold MPEG frames (here a whole MP3 file) plays its samples.
TEST(DamagedFile, AWavFileNamedMp3PlaysItsOwnSound) {
  qvtest::TempDir dir;
  const auto mp3 = dir / "frames.mp3";
  ASSERT_TRUE(qvtest::WriteSound(mp3, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate, 2,
                                 qvtest::Distinct(kRate, 3 * kRate)));
  std::string data = qvtest::ReadFile(mp3);
  data.resize(data.size() / 4 * 4);
  const std::string fmt = Le(1, 2) + Le(2, 2) + Le(kRate, 4) + Le(kRate * 4, 4) + Le(4, 2) + Le(16, 2);
  const std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(static_cast<std::uint32_t>(data.size()), 4) + data;
  const std::string wav = "RIFF" + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
  qvtest::WriteFile(dir / "samples.wav", wav);
  qvtest::WriteFile(dir / "samples.mp3", wav);
  const std::vector<float> sound = qvtest::ReadAll(*qvtest::Open(dir / "samples.wav"));
  ASSERT_EQ(sound.size(), data.size() / 2);
  std::unique_ptr<IAudioSource> named = qvtest::Open(dir / "samples.mp3");
  ASSERT_TRUE(named);
  EXPECT_TRUE(qvtest::ReadAll(*named) == sound);
  EXPECT_FALSE(named->Damaged());
}

}  // namespace
