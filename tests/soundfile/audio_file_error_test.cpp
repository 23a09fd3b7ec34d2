// A reader's fault is a code with its data: each road gives its code, and the words are made
// from the code in one place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../audio/audio_fixtures.h"
#include "no_modules.h"
#include "song/regular_file.h"
#include "soundfile/io/audio_source.h"
#include "soundfile/io/sound_file.h"
#include "soundfile/soundfile_messages.h"
#include "special_files.h"
#include "temp_dir.h"

namespace {

using namespace qv;
using E = EAudioFileError;

TEST(AudioFileError, EachCodeWithItsDataGivesItsReason) {
  // The fields are code, reason and rate, so the empty braces skip the reason to reach the rate.
  // System and Library give their reason unchanged, while DecoderNotLoaded puts it after a fixed
  // text. The rate 4294967295 is the most a 32-bit header field can hold and must come out without
  // turning negative.
  const struct {
    TAudioFileError error;
    const char* reason;
  } cases[] = {
      {{}, ""},
      {{E::System, "Not a regular file"}, "Not a regular file"},
      {{E::Library, "Format not recognised."}, "Format not recognised."},
      {{E::TooLarge}, "File too large"},
      {{E::NotAudioFile}, "not an audio file"},
      {{E::DecoderNotLoaded, "quintavel-ffmpeg.so was not found"},
       "the WMA decoder could not be loaded: quintavel-ffmpeg.so was not found"},
      {{E::NotReadable}, "not a readable audio file"},
      {{E::NoSound}, "no sound in the file"},
      {{E::NoSoundInReach}, "it is damaged: no sound in its first 64 MB"},
      {{E::CannotDecode}, "the sound cannot be decoded"},
      {{E::CannotConvert}, "the sound cannot be converted"},
      {{E::OutOfMemory}, "out of memory"},
      {{E::RateOutOfRange, {}, 500}, "its sample rate of 500 Hz is outside 1000 to 768000 Hz"},
      {{E::RateOutOfRange, {}, 800000}, "its sample rate of 800000 Hz is outside 1000 to 768000 Hz"},
      {{E::HeaderRateZero}, "its header gives a sample rate of 0 Hz: there is no sound to play"},
      {{E::HeaderRateTooHigh, {}, 4294967295}, "its header gives a sample rate of 4294967295 Hz, far beyond any sound's"},
      {{E::HeaderNoChannels}, "its header gives no sound channels"},
      {{E::NotNumbers}, "the file holds samples that are not numbers"},
      {{E::NoResampler}, "the resampler could not be set up"},
  };
  for (const auto& c : cases) EXPECT_EQ(AudioFileReason(c.error), c.reason) << static_cast<int>(c.error.Code);
}

// A one-second 16-bit WAV file whose format chunk (libsndfile's, at byte 12) is then patched.
void WriteWav(const std::filesystem::path& path, int rate, const std::function<void(std::string&)>& patch = {}) {
  ASSERT_TRUE(qvtest::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, 1, qvtest::Sine(440, rate, rate, 1)));
  // Without a patch the file stays just as libsndfile wrote it.
  if (!patch) return;
  std::string bytes;
  {
    // The inner block closes the file before it is written again under the same name.
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The patches use fixed places, which hold only while the format chunk starts at byte 12: the
  // channel count is then at 22 and the sample rate at 24.
  ASSERT_EQ(bytes.compare(12, 4, "fmt "), 0);
  patch(bytes);
  qvtest::WriteFile(path, bytes);
}

// Writes v in WAV's byte order, lowest byte first: 8000 (0x1F40) becomes 40 1F 00 00. It
// overwrites four bytes that must already exist, so the length and the chunk sizes stay right.
void Put32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

// Takes the two steps of opening, the file and then its reader, and gives one error for both. A
// failure to open the file becomes System with its reason, whatever its kind.
TAudioFileError OpenSource(const std::filesystem::path& path, const std::string& ext) {
  TRegularFile file;
  if (TReadFailure failure = file.Open(path)) return {E::System, failure.Reason};
  std::unique_ptr<IAudioSource> source;
  TAudioFileError error = OpenAudioSource(std::move(file), ext, source);
  // Holds for each case that gets this far: there is a source exactly when there is no error.
  EXPECT_EQ(bool(source), !error) << path;
  return error;
}

TEST(AudioFileError, EachRoadOfTheReadersGivesItsCode) {
  qvtest::TempDir dir;
  // The header faults start from a good 8000 Hz file with one field changed, so nothing else can
  // be the cause. The 500 Hz file is unpatched: its header is true and the rate itself is refused.
  // The last case, with no fault, shows that the written file is accepted as it is.
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* ext;
    TAudioFileError want;
  } cases[] = {
      {"a text file", [](const auto& p) { qvtest::WriteFile(p, "words"); }, ".txt", {E::NotAudioFile}},
      {"garbage named .wav", [](const auto& p) { qvtest::WriteFile(p, std::string(4096, 'x')); }, ".wav",
       {E::Library, "Format not recognised."}},
      {"a header rate of 0", [](const auto& p) { WriteWav(p, 8000, [](std::string& b) { Put32(b, 24, 0); }); },
       ".wav", {E::HeaderRateZero}},
      {"a header rate of 4294967295",
       [](const auto& p) { WriteWav(p, 8000, [](std::string& b) { Put32(b, 24, 4294967295u); }); }, ".wav",
       {E::HeaderRateTooHigh, {}, 4294967295}},
      {"no channels", [](const auto& p) { WriteWav(p, 8000, [](std::string& b) { b[22] = b[23] = 0; }); }, ".wav",
       {E::HeaderNoChannels}},
      {"a rate of 500 Hz", [](const auto& p) { WriteWav(p, 500); }, ".wav", {E::RateOutOfRange, {}, 500}},
      {"a sound", [](const auto& p) { WriteWav(p, 8000); }, ".wav", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each case its own file, f0.txt, f1.wav and so on.
    const auto path = dir / ("f" + std::to_string(n++) + c.ext);
    c.make(path);
    const TAudioFileError got = OpenSource(path, c.ext);
    EXPECT_EQ(got.Code, c.want.Code) << c.name << ": " << AudioFileReason(got);
    // Compared for each case, so a fault that is not about the rate must leave this field at its
    // default.
    EXPECT_EQ(got.Rate, c.want.Rate) << c.name;
    if (c.want.Code == E::Library)
      EXPECT_FALSE(got.Reason.empty()) << c.name;  // libsndfile's words, whatever its version says
    else
      EXPECT_EQ(got.Reason, c.want.Reason) << c.name;
  }
}

TEST(AudioFileError, TheWmaDecoderMissingIsToldWithTheLoadersReason) {
  qvtest::TempDir dir;
  ASSERT_TRUE(qvtest::WriteWma(dir / "song.wma", 44100, 4096, 440));
  // Has to be alive when OpenSource runs, since that is when the decoder must be missing.
  qvtest::NoModules none;
  const TAudioFileError got = OpenSource(dir / "song.wma", ".wma");
  EXPECT_EQ(got.Code, E::DecoderNotLoaded);
  // Searched for and not compared whole, as the reason may hold more than these words.
  EXPECT_NE(got.Reason.find("quintavel-ffmpeg.so was not found"), std::string::npos) << got.Reason;
}

// The beat samples' reader names the file in what it gives.
TEST(AudioFileError, TheSampleReaderGivesItsCodeWithTheFile) {
  qvtest::TempDir dir;
  // Nothing creates missing.wav; its absence is the case.
  const auto fifo = dir / "fifo.wav", huge = dir / "huge.wav", missing = dir / "missing.wav", zero = dir / "zero.wav";
  qvtest::MakeSpecialFile(qvtest::ESpecialFile::Fifo, fifo);
  qvtest::MakeSpecialFile(qvtest::ESpecialFile::Huge, huge);
  WriteWav(zero, 8000, [](std::string& b) { Put32(b, 24, 0); });
  const struct {
    std::filesystem::path path;
    TAudioFileError want;
  } cases[] = {
      {fifo, {E::System, kNotRegularFileReason}},
      {huge, {E::TooLarge}},
      {missing, {E::System, "No such file or directory"}},
      {zero, {E::HeaderRateZero}},
  };
  for (const auto& c : cases) {
    TSoundFile file;
    // The bound of 1 MiB refuses the huge file, while the patched WAV, with 8000 samples of two
    // bytes, is far below it and is refused for its header.
    const TAudioFileError got = file.Open(c.path.string(), 1024 * 1024);
    EXPECT_EQ(got.Code, c.want.Code) << c.path;
    EXPECT_EQ(got.Reason, c.want.Reason) << c.path;
    // The path comes with the error in each of these cases, also where no file could be opened,
    // and no sound is left behind.
    EXPECT_EQ(got.File, c.path.string());
    EXPECT_EQ(file.Sound(), nullptr) << c.path;
  }
}

}  // namespace
