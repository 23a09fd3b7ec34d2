/*
 * Checks CheckWavFile and the sentences WavProblemMessage makes of its result. The first two tests
 * write small files into a temp dir and pass their paths through the check, looking at the code
 * and data of the problem as well as at its text. The last one builds the problems by hand, so it
 * also covers those that no file here brings about, such as TooLong.
 */
#include "edit/io/wav_check.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

#include "temp_dir.h"

using namespace qv;

namespace {

// Writes 441 mono frames of a constant level, 10 ms at 44100 a second. A failed ASSERT leaves only
// this helper, so the calling test would go on without the file.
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
  // An acceptable file gives an empty problem, whose message is the empty string.
  EXPECT_EQ(WavProblemMessage(CheckWavFile((dir / "kick.wav").string())), "");
}

TEST(WavCheck, RefusesMissingDamagedAndOtherSounds) {
  qvtest::TempDir dir;
  // The text starts with the letters of a RIFF header but has no valid one behind them, so the
  // name and the first bytes alone must not be enough.
  qvtest::WriteFile(dir / "text.wav", "RIFF not really");
  WriteSound(dir / "kick.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
  const TWavProblem missing = CheckWavFile((dir / "none.wav").string());
  ASSERT_TRUE(missing);
  EXPECT_NE(WavProblemMessage(missing).find("was not found"), std::string::npos);
  EXPECT_EQ(missing, TWavProblem(EWavProblem::NotFound, (dir / "none.wav").string()));
  const TWavProblem damaged = CheckWavFile((dir / "text.wav").string());
  ASSERT_TRUE(damaged);
  EXPECT_NE(WavProblemMessage(damaged).find("could not be read as a WAV sound"), std::string::npos);
  EXPECT_EQ(damaged.Code, EWavProblem::Unreadable);
  // The wording of the reason belongs to the reading library, so the test asks only that there is
  // one.
  EXPECT_FALSE(damaged.Reason.empty()) << "the reader's reason goes with it";
  // libsndfile can read this file, so it is refused for its format and not as damaged: NotWav in
  // place of Unreadable.
  const TWavProblem aiff = CheckWavFile((dir / "kick.aiff").string());
  ASSERT_TRUE(aiff);
  EXPECT_NE(WavProblemMessage(aiff).find("is not a WAV sound"), std::string::npos);
  EXPECT_EQ(aiff, TWavProblem(EWavProblem::NotWav, (dir / "kick.aiff").string()));
}

// Each problem with its data gives its sentence, word for word.
TEST(WavCheck, EachProblemGivesItsSentence) {
  const struct Row {
    TWavProblem problem;
    const char* message;
  } rows[] = {
      {{}, ""},
      {{EWavProblem::NotFound, "/b/kick.wav"}, "The wave file \"/b/kick.wav\" was not found."},
      {{EWavProblem::Unreadable, "/b/kick.wav", "File contains data in an unknown format."},
       "The file \"/b/kick.wav\" could not be read as a WAV sound."},
      {{EWavProblem::NotWav, "/b/kick.aiff"}, "The file \"/b/kick.aiff\" is not a WAV sound."},
      {{EWavProblem::TooLong, "/b/loop.wav", {}, 60},
       "The wave file \"/b/loop.wav\" is longer than 60 seconds: a beat track plays short samples."},
      {{"/b/nan.wav", TSampleFileError(ESampleFileError::Unreadable, "/b/nan.wav")},
       "Wave file could not be read: /b/nan.wav"},
  };
  for (const Row& r : rows) EXPECT_EQ(WavProblemMessage(r.problem), r.message) << r.message;
}

}  // namespace
