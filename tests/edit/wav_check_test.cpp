#include "edit/io/wav_check.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

#include "temp_dir.h"

using namespace qv;

namespace {

void WriteSound(const std::filesystem::path& path, int format) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<short> samples(441, 1000);
  sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

TEST(WavCheck, AcceptsAWavSound) {
  qvtest::TempDir dir;
  WriteSound(dir / "kick.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(CheckWavFile((dir / "kick.wav").string()), std::nullopt);
}

TEST(WavCheck, RefusesMissingDamagedAndOtherSounds) {
  qvtest::TempDir dir;
  qvtest::WriteFile(dir / "text.wav", "RIFF not really");
  WriteSound(dir / "kick.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  const auto missing = CheckWavFile((dir / "none.wav").string());
  ASSERT_TRUE(missing.has_value());
  EXPECT_NE(missing->find("was not found"), std::string::npos);
  const auto damaged = CheckWavFile((dir / "text.wav").string());
  ASSERT_TRUE(damaged.has_value());
  EXPECT_NE(damaged->find("could not be read as a WAV sound"), std::string::npos);
  const auto aiff = CheckWavFile((dir / "kick.aiff").string());
  ASSERT_TRUE(aiff.has_value());
  EXPECT_NE(aiff->find("is not a WAV sound"), std::string::npos);
}

}  // namespace
