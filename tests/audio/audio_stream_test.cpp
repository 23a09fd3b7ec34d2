#include "audio/io/audio_stream.h"
#include "soundfile/soundfile_messages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "audio_fixtures.h"
#include "no_modules.h"
#include "temp_dir.h"

namespace {

constexpr double kOut = 44100;

// What a test reads of an opened file: its exact count and all its sound at the stream's rate.
struct TWhole {
  std::string error;
  std::int64_t fileFrames = -1;
  double fileRate = 0;
  std::vector<float> left, right;
};

// Waits for the count (bounded: a loaded machine may be slow, a hung reader fails the test).
std::int64_t CountOf(const qv::TAudioStream& stream) {
  for (int i = 0; i < 60000 && stream.FileFrames() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return stream.FileFrames();
}

// Reads the stream to its end as the audio thread does, waiting for the reader as offline
// rendering does.
void ReadToEnd(qv::TAudioStream& stream, std::int64_t from, std::vector<float>& left, std::vector<float>& right) {
  constexpr int kBlock = 1000;
  std::vector<float> l(kBlock), r(kBlock);
  for (std::int64_t at = from;; at += kBlock) {
    const qv::TAudioStream::TFetched got = stream.Fetch(at, l.data(), r.data(), kBlock, true);
    left.insert(left.end(), l.begin(), l.begin() + (got.end ? got.frames : kBlock));
    right.insert(right.end(), r.begin(), r.begin() + (got.end ? got.frames : kBlock));
    if (got.end) return;
  }
}

TWhole ReadWhole(const std::filesystem::path& path, double rate) {
  TWhole whole;
  std::shared_ptr<qv::TAudioStream> stream;
  whole.error = qv::AudioFileReason(qv::TAudioStream::Open(path.string(), rate, stream));
  if (!whole.error.empty()) return whole;
  whole.fileFrames = CountOf(*stream);
  whole.fileRate = stream->FileRate();
  ReadToEnd(*stream, 0, whole.left, whole.right);
  return whole;
}

// A mono 8-bit PCM WAV with whatever rate its header claims; FFmpeg reads the same bytes when
// the name ends in ".wma".
std::string Wav8(std::uint32_t rate, std::uint32_t frames) {
  std::string s;
  auto le = [&s](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  s += "RIFF";
  le(36 + frames, 4);
  s += "WAVEfmt ";
  le(16, 4);
  le(1, 2);  // PCM
  le(1, 2);  // mono
  le(rate, 4);
  le(rate, 4);  // bytes per second
  le(1, 2);     // block align
  le(8, 2);     // bits
  s += "data";
  le(frames, 4);
  for (std::uint32_t i = 0; i < frames; ++i) s.push_back(static_cast<char>(i % 2 ? 0xa0 : 0x60));
  return s;
}

// A QuickTime file of 8-bit mono PCM (FFmpeg reads it behind ".wma"): `chunks` chunks of
// `chunkFrames` frames, each with bytes of its own, or all pointing at the same bytes.
std::string Mov8(std::uint32_t rate, std::uint32_t chunkFrames, std::uint32_t chunks, bool shared) {
  auto be = [](std::uint64_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return s;
  };
  auto box = [&](const char* type, const std::string& body) { return be(8 + body.size(), 4) + type + body; };
  auto full = [&](const char* type, const std::string& body, std::uint32_t flags = 0) {
    return box(type, be(flags, 4) + body);
  };
  const std::uint32_t frames = chunkFrames * chunks;
  const std::uint32_t dataBytes = shared ? chunkFrames : frames;
  const std::string matrix =
      be(0x10000, 4) + std::string(12, '\0') + be(0x10000, 4) + std::string(12, '\0') + be(0x40000000, 4);
  const std::string ftyp = box("ftyp", "qt  " + be(0, 4) + "qt  ");
  auto moov = [&](std::uint32_t dataAt) {
    std::string offsets;
    for (std::uint32_t c = 0; c < chunks; ++c) offsets += be(dataAt + (shared ? 0 : c * chunkFrames), 4);
    const std::string entry = "raw " + std::string(6, '\0') + be(1, 2) + std::string(8, '\0') + be(1, 2) +
                              be(8, 2) + be(0, 4) + be(rate << 16, 4);
    const std::string stbl =
        box("stbl", full("stsd", be(1, 4) + be(4 + entry.size(), 4) + entry) +
                        full("stts", be(1, 4) + be(frames, 4) + be(1, 4)) +
                        full("stsc", be(1, 4) + be(1, 4) + be(chunkFrames, 4) + be(1, 4)) +
                        full("stsz", be(1, 4) + be(frames, 4)) + full("stco", be(chunks, 4) + offsets));
    const std::string minf = box(
        "minf", full("smhd", be(0, 4)) + box("dinf", full("dref", be(1, 4) + full("url ", "", 1))) + stbl);
    const std::string mdia =
        box("mdia", full("mdhd", be(0, 8) + be(rate, 4) + be(frames, 4) + be(0, 4)) +
                        full("hdlr", "mhlr" + std::string("soun") + std::string(13, '\0')) + minf);
    const std::string tkhd = full("tkhd",
                                  be(0, 8) + be(1, 4) + be(0, 4) + be(frames, 4) + std::string(8, '\0') +
                                      be(0, 4) + be(0x100, 2) + be(0, 2) + matrix + be(0, 8),
                                  7);
    const std::string mvhd =
        full("mvhd", be(0, 8) + be(rate, 4) + be(frames, 4) + be(0x10000, 4) + be(0x100, 2) +
                         std::string(10, '\0') + matrix + std::string(24, '\0') + be(2, 4));
    return box("moov", mvhd + box("trak", tkhd + mdia));
  };
  const std::uint32_t dataAt = static_cast<std::uint32_t>(ftyp.size() + moov(0).size() + 8);
  std::string data;
  for (std::uint32_t i = 0; i < dataBytes; ++i) data.push_back(static_cast<char>(i % 2 ? 0xa0 : 0x60));
  return ftyp + moov(dataAt) + box("mdat", data);
}

// Found by fuzzing: a Cryo APC header (FFmpeg's demuxer behind ".wma") claiming 620 MHz. The
// resampler spent seconds building its filter for that before it gave up.
constexpr unsigned char kApc620MHz[] = {
    0x43, 0x52, 0x59, 0x4f, 0x5f, 0x41, 0x50, 0x43, 0xde, 0xde, 0xde, 0xde, 0xde, 0xdc, 0xde, 0xde,
    0xde, 0xde, 0x00, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x60, 0x30, 0x00, 0x1c, 0x5d, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xde, 0xde, 0xde, 0xde, 0x87, 0x47, 0x87, 0xde, 0x49, 0x3e};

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
      // Longer than the part read at the open: streamed by the reader, the count comes later.
      {"long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 300000, 300000},
      {"long.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 300000, 300000},
      {"long.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 300000, 300000},
      {"long.wma", 0, 44100, 2, 300000, 299008},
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
      const TWhole audio = ReadWhole(path, kOut);
      ASSERT_EQ(audio.error, "") << c.name;
      EXPECT_EQ(audio.fileFrames, c.frames) << c.name;
      EXPECT_EQ(audio.fileRate, c.rate) << c.name;
      // Resampled to the stream's rate: as many frames as the file's length takes there.
      const double expected = static_cast<double>(c.frames) * kOut / c.rate;
      EXPECT_NEAR(static_cast<double>(audio.left.size()), expected, 64) << c.name;
      ASSERT_EQ(audio.left.size(), audio.right.size());
      const std::size_t mid = audio.left.size() / 2;
      EXPECT_NEAR(qvtest::LevelDb(audio.left.data() + mid, 4410), 20 * std::log10(0.5), 1.0) << c.name;
      EXPECT_NEAR(qvtest::LevelDb(audio.right.data() + mid, 4410), 20 * std::log10(0.5), 1.0) << c.name;
      if (c.frames < 200000) continue;
      // A seek lands on the very frame that reading through gives there.
      std::shared_ptr<qv::TAudioStream> stream;
      ASSERT_EQ(qv::AudioFileReason(qv::TAudioStream::Open(path.string(), kOut, stream)), "");
      const std::int64_t to = stream->StreamFrameOf(5 * c.rate);
      stream->Restart(to);
      std::vector<float> l, r;
      ReadToEnd(*stream, to, l, r);
      ASSERT_GT(l.size(), 8192u) << c.name;
      double worst = 0;
      for (std::size_t i = 4096; i < 8192; ++i)
        worst = std::max<double>(worst, std::fabs(l[i] - audio.left[static_cast<std::size_t>(to) + i]));
      EXPECT_LT(worst, 0.01) << c.name;
    }
  }
}

TEST(AudioDecoder, ResamplingKeepsThePitch) {
  qvtest::TempDir dir;
  const auto path = dir / "tone.wav";
  ASSERT_TRUE(qvtest::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1,
                                 qvtest::Sine(1000, 48000, 48000, 1)));
  const TWhole audio = ReadWhole(path, kOut);
  ASSERT_EQ(audio.error, "");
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

  const auto kept = qv::TAudioStream::FromMemory(std::vector<float>(10), {}, kOut);
  for (const char* name :
       {"text.wav", "text.wma", "cut.ogg", "pipe.mp3", "folder.wav", "missing.wav", "take.flac"}) {
    std::shared_ptr<qv::TAudioStream> audio = kept;
    EXPECT_NE(qv::AudioFileReason(qv::TAudioStream::Open((dir / name).string(), kOut, audio)), "") << name;
    EXPECT_EQ(audio, kept) << name;
  }
}

// A stream ends whatever its reader is doing: a stop that came between the reader's look at the
// wake count and its look at the stop was lost when the stop was looked at first (the reader
// slept on, and the end's join with it). The reader pauses between its two looks, and streams
// are ended at moments spread over their reader's work and its last look before it sleeps; a
// lost stop hangs here (the test's time bound ends it).
TEST(AudioDecoder, AStreamEndsWhateverItsReaderIsDoing) {
  qvtest::TempDir dir;
  const auto path = dir / "past-the-head.wav";
  constexpr int kFrames = 131072 + 4096;  // a few blocks for the reader beyond the part decoded at the open
  ASSERT_TRUE(qvtest::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, qvtest::Sine(440, 44100, kFrames, 2)));
  qv::TAudioStream::SetLoopPauseForTest(std::chrono::milliseconds(20));
  for (int ms = 0; ms <= 200; ms += 5) {
    std::shared_ptr<qv::TAudioStream> stream;
    ASSERT_EQ(qv::AudioFileReason(qv::TAudioStream::Open(path.string(), kOut, stream)), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  qv::TAudioStream::SetLoopPauseForTest({});
}

// WMA is decoded by the program's FFmpeg module: without it a WMA file is refused with the reason
// and the other formats still open.
TEST(AudioDecoder, WithoutTheDecoderModuleAWmaFileIsRefusedWithTheReason) {
  qvtest::TempDir dir;
  ASSERT_TRUE(qvtest::WriteWma(dir / "song.wma", 44100, 4096, 440));
  ASSERT_TRUE(qvtest::WriteSound(dir / "song.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                 qvtest::Sine(440, 44100, 4096, 2)));
  const auto kept = qv::TAudioStream::FromMemory(std::vector<float>(10), {}, kOut);
  {
    qvtest::NoModules none;
    std::shared_ptr<qv::TAudioStream> audio = kept;
    EXPECT_THAT(qv::AudioFileReason(qv::TAudioStream::Open((dir / "song.wma").string(), kOut, audio)),
                testing::HasSubstr("the WMA decoder could not be loaded: quintavel-ffmpeg.so was not found"));
    EXPECT_EQ(audio, kept);
    EXPECT_EQ(qv::AudioFileReason(qv::TAudioStream::Open((dir / "song.wav").string(), kOut, audio)), "");
  }
  std::shared_ptr<qv::TAudioStream> audio;
  EXPECT_EQ(qv::AudioFileReason(qv::TAudioStream::Open((dir / "song.wma").string(), kOut, audio)), "");
}

// A damaged header's rate is refused before the resampler is built for it: far above any sound
// card it would build a filter of millions of taps, far below a few bytes would stretch to hours
// at the stream's rate. Real rates at either end still decode, frame for frame.
TEST(AudioDecoder, RatesNoSoundFileHasAreRefusedAndRealOnesAtTheEdgesDecode) {
  qvtest::TempDir dir;
  constexpr const char* kRefused = "refused";  // the message names the header's rate
  struct Case {
    std::uint32_t rate;
    std::uint32_t frames;
    const char* error;
  } cases[] = {
      {1, 1200, kRefused},  // twenty minutes in 1200 bytes
      {999, 2000, kRefused},       {1000, 2000, ""},
      {768000, 7680, ""},          {768001, 7680, kRefused},
      {620814046, 4000, kRefused}, {0x7fffffff, 4000, kRefused},
  };
  for (const Case& c : cases) {
    for (const char* ext : {".wav", ".wma"}) {
      const auto path = dir / ("rate" + std::to_string(c.rate) + ext);
      qvtest::WriteFile(path, Wav8(c.rate, c.frames));
      const std::string row = std::to_string(c.rate) + ext;
      const TWhole audio = ReadWhole(path, kOut);
      if (*c.error) {
        EXPECT_THAT(audio.error, testing::HasSubstr("sample rate of " + std::to_string(c.rate) + " Hz"))
            << row;
        continue;
      }
      EXPECT_EQ(audio.error, "") << row;
      if (!audio.error.empty()) continue;
      EXPECT_EQ(audio.fileFrames, c.frames) << row;
      EXPECT_NEAR(static_cast<double>(audio.left.size()), c.frames * kOut / c.rate, 64) << row;
    }
  }
  qvtest::WriteFile(dir / "fuzzed.wma", std::string(std::begin(kApc620MHz), std::end(kApc620MHz)));
  EXPECT_THAT(ReadWhole(dir / "fuzzed.wma", kOut).error, testing::HasSubstr("sample rate of 620814046 Hz"));
}

// An Ogg Vorbis file cut off halfway has no length in its header: it plays what it holds, and
// counts the same frames every time.
TEST(AudioDecoder, ACutOffOggFilePlaysWhatItHoldsWithAnExactCount) {
  qvtest::TempDir dir;
  const auto whole = dir / "whole.ogg";
  ASSERT_TRUE(qvtest::WriteSound(whole, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                                 qvtest::Sine(440, 44100, 30 * 44100, 2, 0.3f)));
  const std::string bytes = qvtest::ReadFile(whole);
  const auto half = dir / "half.ogg";
  qvtest::WriteFile(half, bytes.substr(0, bytes.size() / 2));
  const TWhole first = ReadWhole(half, 44100), second = ReadWhole(half, 44100);
  ASSERT_EQ(first.error, "");
  ASSERT_EQ(second.error, "");
  EXPECT_GT(first.fileFrames, 10 * 44100);
  EXPECT_LT(first.fileFrames, 20 * 44100);
  EXPECT_EQ(first.fileFrames, second.fileFrames);
  EXPECT_EQ(first.left.size(), static_cast<std::size_t>(first.fileFrames));
}

// FFmpeg reads packets of no more than a few times the file's size: a sample table that points
// every chunk at the same bytes would otherwise turn kilobytes into minutes of sound.
TEST(AudioDecoder, PacketsThatReReadTheSameBytesAreRefused) {
  qvtest::TempDir dir;
  const auto path = dir / "tables.wma";
  qvtest::WriteFile(path, Mov8(8000, 4096, 4, false));
  const TWhole audio = ReadWhole(path, 8000);
  ASSERT_EQ(audio.error, "");
  EXPECT_EQ(audio.fileFrames, 4 * 4096);
  EXPECT_EQ(audio.left.size(), 4u * 4096);

  const std::string shared = Mov8(8000, 4096, 200, true);
  ASSERT_LT(shared.size(), 8000u);  // 200 chunks, one set of bytes: 102 s of sound
  qvtest::WriteFile(path, shared);
  EXPECT_EQ(ReadWhole(path, 8000).error, "not a readable audio file");
}

}  // namespace
