// The export's sound files: each format read back by libsndfile, the old file kept until the
// new one is whole, and failures that say why and leave nothing under the name.
#include "export/export_messages.h"
#include "export/io/sound_writer.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <vector>

#include "export/audio_format.h"
#include "temp_dir.h"
#include "file_size_limit.h"

namespace {

using qv::EExportFormat;
namespace fs = std::filesystem;

// Two channels of different tones, within full scale, with a quiet noise so that no encoder
// sees an easy signal.
std::vector<float> TestSound(int rate, double seconds) {
  // Samples are interleaved, left then right, so the vector holds two floats a frame: 1.5 seconds
  // at 48000 gives 72000 frames and 144000 floats.
  const auto frames = static_cast<std::size_t>(rate * seconds);
  std::vector<float> out(2 * frames);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < frames; ++i) {
    // The fixed seed and the unsigned wraparound give the same noise on every run. Its top 24 bits
    // are scaled to between -0.005 and 0.005, so the peaks stay near 0.605 and 0.405 and nothing
    // clips on the way to an integer format.
    noise = noise * 1664525u + 1013904223u;
    const double n = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.01;
    const double t = static_cast<double>(i) / rate;
    out[2 * i] = static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * 440 * t) + n);
    out[2 * i + 1] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 660 * t) - n);
  }
  return out;
}

// The other fields hold the file's values only when error is empty.
struct TReadBack {
  std::string error;
  int rate = 0, channels = 0, format = 0;
  std::vector<float> samples;
};

TReadBack ReadBack(const fs::path& path) {
  TReadBack r;
  // libsndfile wants the format field zero when it opens a file for reading, unless the file is
  // raw.
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    // A failed open leaves no handle to ask, so the null handle fetches the reason of the last
    // failure.
    r.error = sf_strerror(nullptr);
    return r;
  }
  r.rate = info.samplerate;
  r.channels = info.channels;
  r.format = info.format;
  // Sized first for the frames the header promises, then cut to those really decoded, so a
  // truncated file shows up as a wrong sample count.
  r.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  r.samples.resize(
      static_cast<std::size_t>(sf_readf_float(f, r.samples.data(), info.frames) * info.channels));
  sf_close(f);
  return r;
}

// Returns an empty string once the file is committed, otherwise the reason of the first step that
// failed. An early return destroys the writer uncommitted, and the tests that count the folder's
// entries rely on nothing being left then.
std::string Write(const fs::path& path, EExportFormat format, int rate, const std::vector<float>& sound) {
  qv::TSoundFileWriter writer;
  if (std::string e = qv::ExportWriteReason(writer.Open(path, format, rate)); !e.empty()) return e;
  // Blocks of 1000 frames make the writer take the sound in pieces with a short last one: 4410
  // frames go as four blocks of 1000 and one of 410.
  for (std::size_t at = 0; at < sound.size() / 2; at += 1000) {
    const std::size_t n = std::min<std::size_t>(1000, sound.size() / 2 - at);
    if (std::string e = qv::ExportWriteReason(writer.Write(sound.data() + 2 * at, n)); !e.empty()) return e;
  }
  return qv::ExportWriteReason(writer.Commit());
}

// Counts entries of every kind and name directly in the folder, so a leftover partial file is
// noticed whatever it is called.
std::size_t Entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(ExportSoundFile, EachFormatReadsBackWithinItsPrecision) {
  struct Case {
    EExportFormat format;
    const char* name;
    int rate;
    int major;
    // A negative value skips the per-sample check.
    double maxError;  // per sample; 0: exact
    double minSnrDb;  // lossy: the signal over the error
  };
  // The integer formats may be off by just over one step of their depth, about 0.000031 for 16
  // bits and 0.00000012 for 24. FLAC is held to the 24-bit bound, so a 16-bit FLAC would not pass.
  const Case cases[] = {
      {EExportFormat::Wav16, "a.wav", 44100, SF_FORMAT_WAV, 1.01 / 32767, 0},
      {EExportFormat::Wav24, "b.wav", 48000, SF_FORMAT_WAV, 1.01 / 8388607, 0},
      {EExportFormat::WavFloat, "c.wav", 44100, SF_FORMAT_WAV, 0, 0},
      {EExportFormat::Flac, "d.flac", 48000, SF_FORMAT_FLAC, 1.01 / 8388607, 0},
      {EExportFormat::Ogg, "e.ogg", 44100, SF_FORMAT_OGG, -1, 20},
  };
  qvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> sound = TestSound(c.rate, 1.5);
    ASSERT_EQ(Write(dir / c.name, c.format, c.rate, sound), "");
    const TReadBack back = ReadBack(dir / c.name);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.rate, c.rate);
    EXPECT_EQ(back.channels, 2);
    // The mask leaves only the container, which is the same for the three WAV cases; their sample
    // depth is tested by the error bound below.
    EXPECT_EQ(back.format & SF_FORMAT_TYPEMASK, c.major);
    // The loop reads both vectors by one index, so a different length has to end the test here.
    ASSERT_EQ(back.samples.size(), sound.size());
    double worst = 0, signal = 0, error = 0;
    for (std::size_t i = 0; i < sound.size(); ++i) {
      const double d = static_cast<double>(back.samples[i]) - sound[i];
      worst = std::max(worst, std::abs(d));
      signal += static_cast<double>(sound[i]) * sound[i];
      error += d * d;
    }
    if (c.maxError >= 0) {
      EXPECT_LE(worst, c.maxError);
    }
    if (c.minSnrDb > 0) {
      // 20 dB allows the error a hundredth of the signal's energy. The floor of 1e-30 avoids a
      // division by zero if the two are identical.
      EXPECT_GE(10 * std::log10(signal / std::max(error, 1e-30)), c.minSnrDb);
    }
  }
  EXPECT_EQ(Entries(dir.path()), std::size(cases));  // no partial file beside them
}

TEST(ExportSoundFile, AnOldFileIsKeptUntilTheNewOneIsWhole) {
  qvtest::TempDir dir;
  const fs::path path = dir / "song.wav";
  qvtest::WriteFile(path, "old file");
  const std::vector<float> sound = TestSound(44100, 0.5);
  {
    qv::TSoundFileWriter writer;
    ASSERT_EQ(qv::ExportWriteReason(writer.Open(path, EExportFormat::Wav16, 44100)), "");
    ASSERT_EQ(qv::ExportWriteReason(writer.Write(sound.data(), sound.size() / 2)), "");
    EXPECT_EQ(qvtest::ReadFile(path), "old file");  // written beside it
    // The partial file lies in the target's own folder, which is why the entry counts here can
    // catch one left behind.
    EXPECT_EQ(fs::path(writer.PartPath()).parent_path(), dir.path());
    EXPECT_TRUE(fs::exists(writer.PartPath()));
    ASSERT_EQ(qv::ExportWriteReason(writer.Commit()), "");
  }
  // 44100 samples from 22050 frames show that the name now leads to the new sound and no longer to
  // the old text.
  EXPECT_EQ(ReadBack(path).samples.size(), sound.size());
  EXPECT_EQ(Entries(dir.path()), 1u);
  // One given up (a Cancel) keeps the old file as it was and leaves no partial file.
  {
    qv::TSoundFileWriter writer;
    ASSERT_EQ(qv::ExportWriteReason(writer.Open(path, EExportFormat::Flac, 44100)), "");
    ASSERT_EQ(qv::ExportWriteReason(writer.Write(sound.data(), 1000)), "");
    writer.Abort();
  }
  // The abandoned write had 1000 frames, so the full count can only come from the file committed
  // before.
  EXPECT_EQ(ReadBack(path).samples.size(), sound.size());
  EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(ExportSoundFile, AFullDiskSaysWhyAndLeavesNothingUnderTheName) {
  // Every encoder: the Vorbis and FLAC writers buffer, and a failed page must not be lost in them.
  const EExportFormat formats[] = {EExportFormat::Wav16, EExportFormat::WavFloat, EExportFormat::Flac,
                                   EExportFormat::Ogg};
  qvtest::TempDir dir;
  // Six seconds are 264600 frames, over a million bytes even as 16-bit WAV, far beyond the limit
  // of 65536 bytes set below.
  const std::vector<float> sound = TestSound(44100, 6);
  for (EExportFormat format : formats) {
    SCOPED_TRACE(qv::ExportFormatName(format));
    const fs::path path = dir / (std::string("song") + qv::ExportExtension(format));
    std::string error;
    {
      // The file size limit plays the full disk, hence EFBIG as the expected reason. Its block
      // ends before the checks, so they and the next format's setup run without it.
      qvtest::TFileSizeLimit limit(64 * 1024);
      error = Write(path, format, 44100, sound);
    }
    EXPECT_EQ(error, std::strerror(EFBIG));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Entries(dir.path()), 0u);
  }
}

TEST(ExportSoundFile, AFolderThatCannotBeWrittenSaysWhy) {
  qvtest::TempDir dir;
  // Root is not stopped by a folder's mode; the kernel's own folders stop everyone.
  fs::path folder = "/sys";
  if (::geteuid() != 0) {
    folder = dir / "locked";
    // Mode 0500 still lets the folder be listed and entered, but no file can be created in it.
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0500);
  }
  struct Case {
    fs::path path;
    std::string reason;
  };
  // A regular file used as a folder in one of the paths below, which gives ENOTDIR where a missing
  // folder gives ENOENT.
  qvtest::WriteFile(dir / "file", "x");
  const Case cases[] = {
      {folder / "song.wav", std::strerror(EACCES)},
      {dir / "missing" / "song.wav", std::strerror(ENOENT)},
      {dir / "file" / "song.wav", std::strerror(ENOTDIR)},
      {dir.path(), "not a regular file"},
      {dir / "bad\nname.wav", "not a valid file name"},
  };
  const std::vector<float> sound = TestSound(44100, 0.1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(Write(c.path, EExportFormat::Wav24, 44100, sound), c.reason);
  }
  EXPECT_FALSE(fs::exists(folder / "song.wav"));
  ::chmod((dir / "locked").c_str(), 0700);
}

TEST(ExportFormat, TheTypedExtensionCountsOverTheBox) {
  struct Case {
    const char* name;
    EExportFormat box;
    EExportFormat format;
    const char* file;
  };
  // A known extension decides the format in any letter case and stays as typed. For WAV names the
  // box still picks the depth if it holds a WAV format, otherwise 16 bits are taken. An unknown
  // ending such as ".song" counts as part of the name, and the box's extension is added after it.
  const Case cases[] = {
      {"song", EExportFormat::Flac, EExportFormat::Flac, "song.flac"},
      {"song.WAV", EExportFormat::Ogg, EExportFormat::Wav16, "song.WAV"},
      {"song.wav", EExportFormat::Wav24, EExportFormat::Wav24, "song.wav"},
      {"song.wave", EExportFormat::WavFloat, EExportFormat::WavFloat, "song.wave"},
      {"song.ogg", EExportFormat::Wav16, EExportFormat::Ogg, "song.ogg"},
      {"song.Flac", EExportFormat::Ogg, EExportFormat::Flac, "song.Flac"},
      {"my.song", EExportFormat::Wav16, EExportFormat::Wav16, "my.song.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EExportFormat f = qv::ExportFormatFor(c.name, c.box);
    EXPECT_EQ(f, c.format);
    // The name is built from the format just resolved, not from the box, so "song.ogg" with a WAV
    // box gets no second extension.
    EXPECT_EQ(qv::ExportFileName(c.name, f), c.file);
  }
}

}  // namespace
