// Damage longer than the search for the sound goes (64 MB): the file ends there and the user
// is told where; with no sound within that reach of the start, it is refused as damaged. And
// garbage after the last packet of a WMA file is damage, as after the last frame of an MP3.
// The long stretches are holes in sparse files, with garbage at their edges: little disk.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/io/audio_stream.h"
#include "soundfile/soundfile_messages.h"
#include "audio/audio_messages.h"
#include "soundfile/piece_map.h"
#include "source_fixtures.h"
#include "temp_dir.h"

namespace {

using namespace qv;
using qvtest::Garbage;

constexpr int kRate = 44100, kSeconds = 6;
// Just past what the search looks through.
constexpr std::int64_t kLongDamage = TPieceMap::kMostDamageBytes + (1 << 20);

// head, then kLongDamage bytes of damage (garbage at both edges, a hole between), then tail.
void WriteWithLongDamage(const std::filesystem::path& path, const std::string& head,
                         const std::string& tail) {
  const std::string edge = Garbage(4096);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << head << edge;
  out.seekp(static_cast<std::streamoff>(head.size() + kLongDamage - edge.size()));
  out << edge << tail;
  ASSERT_TRUE(out.good()) << path;
}

std::string CleanFile(const std::filesystem::path& dir, const std::string& ext) {
  const auto path = dir / ("clean" + ext);
  const std::vector<float> sound = qvtest::Distinct(kRate, kSeconds * kRate);
  if (ext == ".wma")
    EXPECT_TRUE(qvtest::WriteWmaFrames(path, kRate, sound));
  else
    EXPECT_TRUE(qvtest::WriteSound(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kRate, 2, sound));
  return qvtest::ReadFile(path);
}

// Where an ASF file's data packets begin: after the header object and the data object's own header.
std::size_t PacketsStart(const std::string& file, const std::string& ext) {
  if (ext != ".wma") return 0;
  std::uint64_t header = 0;
  for (int i = 7; i >= 0; --i)
    header = header << 8 | static_cast<unsigned char>(file[16 + static_cast<std::size_t>(i)]);
  return static_cast<std::size_t>(header) + 50;
}

std::shared_ptr<TAudioStream> OpenCounted(const std::filesystem::path& path) {
  std::shared_ptr<TAudioStream> stream;
  EXPECT_EQ(qv::AudioFileReason(TAudioStream::Open(path.string(), kRate, stream)), "") << path;
  if (!stream) return nullptr;
  for (int i = 0; i < 120000 && stream->FileFrames() < 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return stream;
}

TEST(DamageBound, ThePlaceIsToldAsMinutesSecondsAndHundredths) {
  const struct {
    std::int64_t frame;
    double rate;
    const char* place;
  } cases[] = {
      {0, 44100, "0:00.00"},          {1321236, 44100, "0:29.96"},
      {44100 * 75, 44100, "1:15.00"}, {48000 * 3600 + 480, 48000, "60:00.01"},
      {22050, 22050, "0:01.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileCutOffReason(c.frame, c.rate), kFileCutOff + std::string(c.place)) << c.frame;
  EXPECT_EQ(
      AudioPlayProblemMessage("/songs/take.mp3", {TPlayProblem::EKind::CutOff, 1321236, 44100, {}}),
      "The audio file \"take.mp3\" is damaged at 0:29.96 and cut off there: no sound follows within 64 MB.");
}

// The search gives up at its bound: the sound before the damage plays, the file is counted to
// there, and the user is told where it was cut off, once.
TEST(DamageBound, DamageLongerThanTheSearchCutsTheFileOffAndSaysWhere) {
  qvtest::TempDir dir;
  for (const std::string ext : {".mp3", ".wma"}) {
    SCOPED_TRACE(ext);
    const std::string clean = CleanFile(dir.path(), ext);
    const std::size_t start = PacketsStart(clean, ext);
    const std::size_t middle = start + (clean.size() - start) / 2;
    const auto path = dir / ("cut" + ext);
    WriteWithLongDamage(path, clean.substr(0, middle), clean.substr(middle));
    // Each reader searches the damage once (seconds in a sanitizer's build): the stream alone.
    std::shared_ptr<TAudioStream> stream = OpenCounted(path);
    ASSERT_TRUE(stream);
    // About half the sound: up to the damage, less the unit before it.
    const std::int64_t frames = stream->FileFrames();
    EXPECT_GT(frames, kSeconds * kRate * 2 / 5);
    EXPECT_LT(frames, kSeconds * kRate * 3 / 5);
    // The place comes as data with the kind; the words are made from it.
    const TPlayProblem problem = stream->TakeProblem();
    EXPECT_EQ(problem.Kind, TPlayProblem::EKind::CutOff);
    EXPECT_EQ(AudioPlayProblemMessage(path.string(), problem),
              AudioPlayProblemMessage(path.string(), {TPlayProblem::EKind::CutOff, frames, kRate, {}}));
    EXPECT_EQ(PlayProblemReason(stream->TakeProblem()), "");
  }
}

// No sound within the search's reach of the start: refused as damaged, not as of a format the
// reader does not know.
TEST(DamageBound, NoSoundWithinTheSearchOfTheStartIsRefusedAsDamaged) {
  qvtest::TempDir dir;
  for (const std::string ext : {".mp3", ".wma"}) {
    SCOPED_TRACE(ext);
    const std::string clean = CleanFile(dir.path(), ext);
    const std::size_t start = PacketsStart(clean, ext);
    const auto path = dir / ("late" + ext);
    WriteWithLongDamage(path, clean.substr(0, start), clean.substr(start));
    std::shared_ptr<TAudioStream> stream;
    const TAudioFileError error = TAudioStream::Open(path.string(), kRate, stream);
    EXPECT_EQ(error.Code, EAudioFileError::NoSoundInReach);
    EXPECT_EQ(AudioFileReason(error), kNoSoundInReach);
    EXPECT_FALSE(stream);
    EXPECT_EQ(
        AudioUnreadableMessage(error),
        "The audio file \"late" + ext + "\" could not be read (it is damaged: no sound in its first 64 MB).");
  }
}

// A long file of a format that libsndfile reads by its content (Sun AU here), named .mp3: no
// frames within the search's reach, but it is no damaged MP3, and it plays as before.
TEST(DamageBound, ALongFileOfAnotherFormatNamedMp3StillPlays) {
  qvtest::TempDir dir;
  auto be = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(kLongDamage);
  const std::string header = ".snd" + be(24) + be(dataBytes) + be(3) + be(kRate) + be(2);
  const auto path = dir / "long_au.mp3";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header;
    out.seekp(static_cast<std::streamoff>(header.size() + dataBytes - 4));
    out << std::string(4, '\x10');
    ASSERT_TRUE(out.good());
  }
  std::unique_ptr<IAudioSource> source = qvtest::Open(path);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->Info().channels, 2);
  EXPECT_EQ(source->Info().rate, kRate);
  EXPECT_FALSE(source->Damaged());
}

// Garbage after the last packet of a WMA file is told, as after an MP3's last frame; the index
// after the packets and zeros are no damage, and the sound is all there.
TEST(DamageBound, GarbageAfterTheLastWmaPacketIsDamage) {
  qvtest::TempDir dir;
  const std::string clean = CleanFile(dir.path(), ".wma");
  const std::vector<float> cleanSound = qvtest::ReadAll(*qvtest::Open(dir / "clean.wma"));
  const struct {
    const char* name;
    std::string tail;
    bool damaged;
  } cases[] = {{"as_written.wma", "", false},
               {"zeros.wma", std::string(4096, '\0'), false},
               {"garbage.wma", Garbage(4096), true}};
  for (const auto& c : cases) {
    const auto path = dir / c.name;
    qvtest::WriteFile(path, clean + c.tail);
    std::unique_ptr<IAudioSource> source = qvtest::Open(path);
    ASSERT_TRUE(source) << c.name;
    EXPECT_TRUE(qvtest::ReadAll(*source) == cleanSound) << c.name;
    EXPECT_EQ(source->Damaged(), c.damaged) << c.name;
    EXPECT_FALSE(source->CutOff()) << c.name;
    std::shared_ptr<TAudioStream> stream = OpenCounted(path);
    ASSERT_TRUE(stream) << c.name;
    EXPECT_EQ(stream->FileFrames(), static_cast<std::int64_t>(cleanSound.size() / 2)) << c.name;
    EXPECT_EQ(PlayProblemReason(stream->TakeProblem()), c.damaged ? kFileDamaged : "") << c.name;
  }
}

}  // namespace
