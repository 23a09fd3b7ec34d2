// Track 0 streamed from disk: exact positions through seeks into and out of the kept head, files
// of any length in bounded memory, a slow reader, and files cut short or replaced while they play.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "audio/io/audio_stream.h"
#include "audio/audio_messages.h"
#include "audio_fixtures.h"
#include "offline_graph.h"
#include "temp_dir.h"

namespace {

using qvtest::Graph;
constexpr int kRate = 44100;

// A 16-bit value of its own at every frame (a ramp that wraps), so a frame tells where it is.
float RampAt(std::int64_t frame) { return static_cast<float>((frame * 7) % 32768 - 16384) / 32768.0f; }

void WriteRamp(const std::filesystem::path& path, int frames) {
  std::vector<float> v(2 * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) v[2 * i] = v[2 * i + 1] = RampAt(i);
  ASSERT_TRUE(qvtest::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, v));
}

// Where in the file a rendered frame came from, or -1 when it matches no nearby frame.
std::int64_t FrameOf(float value, std::int64_t near) {
  for (std::int64_t f = std::max<std::int64_t>(0, near - 4); f <= near + 4; ++f)
    if (std::fabs(value - RampAt(f)) < 5e-5f) return f;  // within 16-bit rounding, under half a step
  return -1;
}

std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

struct Track0 : Graph {
  qv::TFilePlayer& p = t0().Player(0);
  std::shared_ptr<qv::TAudioStream> stream;
  Track0() = default;
  explicit Track0(const std::filesystem::path& path) { Open(path); }
  void Open(const std::filesystem::path& path) {
    EXPECT_EQ(qv::AudioFileReason(qv::TAudioStream::Open(path.string(), kRate, stream)), "");
    if (!stream) return;
    p.SetFile(stream);
    t0().SetSwitch(0, true);
    t0().SetGain(0, 1.0f);
  }
  // The file frame the next rendered frame comes from, checked over a block.
  std::int64_t Heard(std::int64_t expected) {
    const std::vector<float> l = Render(Graph::kBlock / Graph::kRate);
    return FrameOf(l[0], expected);
  }
};

TEST(AudioStream, PositionsAreExactThroughSeeksPauseAndTheHeadsEdge) {
  qvtest::TempDir dir;
  constexpr int kFrames = 12 * kRate;
  WriteRamp(dir / "ramp.wav", kFrames);
  Track0 g(dir / "ramp.wav");
  ASSERT_TRUE(g.stream);
  EXPECT_EQ(g.p.LengthFrames(), kFrames) << "a WAV header's count, known at once";
  g.p.Play();
  EXPECT_EQ(g.Heard(0), 0);
  // Far past the head and back into it, to the frame.
  for (const std::int64_t to : {std::int64_t{8 * kRate + 17}, std::int64_t{kRate + 5}, std::int64_t{10 * kRate}}) {
    g.p.Seek(to);
    EXPECT_EQ(g.p.PositionFrames(), to);
    EXPECT_EQ(g.Heard(to), to) << to;
    EXPECT_EQ(g.p.PositionFrames(), to + Graph::kBlock);
  }
  g.p.Pause();
  g.Render(0.1);
  g.p.Play();
  EXPECT_EQ(g.Heard(10 * kRate + Graph::kBlock), 10 * kRate + Graph::kBlock) << "Pause keeps the place";

  // From the start: the kept head runs into what the reader brings without a seam.
  g.p.Stop();
  g.p.Play();
  const std::vector<float> l = g.Render(6.0);
  std::int64_t wrong = 0;
  for (std::size_t i = 0; i < l.size(); ++i)
    if (FrameOf(l[i], static_cast<std::int64_t>(i)) != static_cast<std::int64_t>(i)) ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(g.stream->Underruns(), 0u);

  g.p.Seek(kFrames - 1000);
  g.Render(0.1);
  EXPECT_FALSE(g.p.Playing());
  EXPECT_TRUE(g.p.TakeEnded());
  EXPECT_FALSE(g.p.TakeEnded()) << "the end is told once";
  EXPECT_EQ(g.p.PositionFrames(), kFrames);
}

// Two hours, written sparse: opened, played at its start, near its end and to its end in a few
// megabytes, and no length is refused.
TEST(AudioStream, ATwoHourFileStreamsInBoundedMemory) {
  qvtest::TempDir dir;
  constexpr std::int64_t kFrames = std::int64_t{2} * 3600 * kRate;
  const auto path = dir / "long.wav";
  {
    std::vector<float> tone = qvtest::Sine(1000, kRate, kRate, 2, 0.5f);
    ASSERT_TRUE(qvtest::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, tone));
    // Grow the data chunk to two hours of silence, sparse on disk, with the tone's second
    // again at its very end.
    const std::string head = qvtest::ReadFile(path).substr(0, 44);
    const std::int64_t dataBytes = kFrames * 4;
    std::string header = head;
    auto le32 = [&header](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) header[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    le32(4, static_cast<std::uint32_t>(36 + dataBytes));
    le32(40, static_cast<std::uint32_t>(dataBytes));
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, header.data(), 44, 0), 44);
    ASSERT_EQ(::ftruncate(fd, 44 + dataBytes), 0);
    std::vector<std::int16_t> last(2 * kRate);
    for (std::size_t i = 0; i < last.size(); ++i) last[i] = static_cast<std::int16_t>(32767 * tone[i]);
    const auto bytes = static_cast<ssize_t>(last.size() * 2);
    ASSERT_EQ(::pwrite(fd, last.data(), static_cast<std::size_t>(bytes), 44 + dataBytes - bytes), bytes);
    ::close(fd);
  }
  Track0 g;  // the graph's own memory is not the file's
  const std::size_t before = ResidentBytes();
  g.Open(path);
  ASSERT_TRUE(g.stream);
  EXPECT_EQ(g.p.LengthFrames(), kFrames);
  g.p.Play();
  EXPECT_GT(g.Level(0.5), -10) << "the start sounds";
  g.p.Seek(kFrames - 10 * kRate);  // 1:59:50
  EXPECT_LT(g.Level(9.0), -90) << "silence until the last second";
  EXPECT_GT(g.Level(1.0), -10) << "the last second sounds";
  g.Render(1.0);
  EXPECT_TRUE(g.p.TakeEnded());
  EXPECT_FALSE(g.p.TakeEnded());
  EXPECT_EQ(g.p.PositionFrames(), kFrames);
  const double addedMb = (static_cast<double>(ResidentBytes()) - static_cast<double>(before)) / (1 << 20);
  EXPECT_LT(addedMb, 40) << "the whole file would be 1.3 GB";
  std::printf("two-hour file: %.1f MB added while it played\n", addedMb);
}

// A reader that falls behind costs silence, counted, and never holds up the audio thread: the
// fetch returns at once with zeros where the file's frames did not come.
TEST(AudioStream, ASlowReaderGivesCountedSilenceAndNeverWaits) {
  qvtest::TempDir dir;
  WriteRamp(dir / "ramp.wav", 20 * kRate);
  qv::TAudioStream::SetReadDelayForTest(std::chrono::seconds(30));
  std::shared_ptr<qv::TAudioStream> stream;
  ASSERT_EQ(qv::AudioFileReason(qv::TAudioStream::Open((dir / "ramp.wav").string(), kRate, stream)), "");
  std::vector<float> l(512, 1.0f), r(512, 1.0f);
  const qv::TAudioStream::TFetched head = stream->Fetch(1000, l.data(), r.data(), 512, false);
  EXPECT_FALSE(head.end);
  EXPECT_EQ(FrameOf(l[0], 1000), 1000) << "the head is there from the open";
  const qv::TAudioStream::TFetched late = stream->Fetch(15 * kRate, l.data(), r.data(), 512, false);
  EXPECT_FALSE(late.end);
  EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.0f);
  EXPECT_EQ(*std::min_element(l.begin(), l.end()), 0.0f);
  EXPECT_EQ(stream->Underruns(), 1u);
  qv::TAudioStream::SetReadDelayForTest({});
  stream.reset();  // the reader is woken and joined even while it waits
}

// Cut short while it plays, the file ends where it could be read, with one message; replaced by
// another file under its name, the open one plays on as it was.
TEST(AudioStream, AFileCutShortOrReplacedWhileItPlaysEndsCleanly) {
  qvtest::TempDir dir;
  const auto path = dir / "ramp.wav";
  WriteRamp(path, 20 * kRate);
  Track0 cut(path);
  ASSERT_TRUE(cut.stream);
  ASSERT_EQ(::truncate(path.c_str(), 44 + std::int64_t{12} * kRate * 4), 0);
  cut.p.Play();
  const std::vector<float> l = cut.Render(14.0);
  EXPECT_TRUE(cut.p.TakeEnded());
  for (std::size_t i = 12 * kRate; i < l.size(); ++i) ASSERT_NEAR(l[i], 0.0f, 1e-6) << i;
  EXPECT_EQ(PlayProblemReason(cut.stream->TakeProblem()), "the file ends before its length");
  EXPECT_EQ(PlayProblemReason(cut.stream->TakeProblem()), "");

  WriteRamp(path, 20 * kRate);
  Track0 replaced(path);
  ASSERT_TRUE(replaced.stream);
  qvtest::WriteFile(dir / "other.wav", "not sound");
  std::filesystem::rename(dir / "other.wav", path);
  replaced.p.Play();
  replaced.Render(19.0);
  EXPECT_EQ(replaced.Heard(19 * kRate), 19 * kRate);
  EXPECT_EQ(PlayProblemReason(replaced.stream->TakeProblem()), "");
}

}  // namespace
