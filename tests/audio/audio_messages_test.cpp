// The audio subsystem's faults are codes with their data: each road gives its code, and the
// words are made from the code in one place.
#include "audio/audio_messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "audio/io/audio_stream.h"
#include "audio/io/embedded_synth.h"
#include "audio/io/sample_player.h"
#include "audio_fixtures.h"
#include "temp_dir.h"

namespace {

using namespace qv;

// The faults are built by hand, so the paths in them need not exist. An empty fault gives an empty
// string, and a sentence uses only the data it needs: the NoOutputDevice row carries "Speakers"
// yet its text names no device. An inner cause is added in brackets, as with NotNumbers, and left
// out when there is none. AudioUnreadableMessage shortens "/m/take.ogg" to "take.ogg", while the
// sample and SoundFont sentences keep the full path.
TEST(AudioMessages, EachCodeWithItsDataGivesItsSentence) {
  // Both strings are made while the table is built. Most SoundFont rows get their expected text
  // from SoundFontFailedMessage and so check only the path and reason handed to it; the
  // SoundFontDamaged row spells out the full sentence.
  const struct {
    std::string got, want;
  } cases[] = {
      {SampleFileMessage({}), ""},
      {SampleFileMessage({ESampleFileError::Missing, "/b/kick.wav"}), "Wave file could not be found: /b/kick.wav"},
      {SampleFileMessage({ESampleFileError::Unreadable, "/b/kick.wav"}), "Wave file could not be read: /b/kick.wav"},
      {SampleFileMessage({ESampleFileError::Unreadable, "/b/kick.wav", {EAudioFileError::NotNumbers}}),
       "Wave file could not be read: /b/kick.wav (the file holds samples that are not numbers)"},
      {SampleFileMessage({ESampleFileError::Unreadable, "/b/kick.wav", {EAudioFileError::System, "Not a regular file"}}),
       "Wave file could not be read: /b/kick.wav (Not a regular file)"},
      {SampleFileMessage({ESampleFileError::TooLong, "/b/loop.wav"}), "Wave file is longer than 60 seconds: /b/loop.wav"},
      {EngineErrorText({}), ""},
      {EngineErrorText({EEngineError::StreamRefused, "Speakers", {EStreamError::NoOutputDevice, true, "Speakers"}}),
       "No audio output device"},
      {EngineErrorText({EEngineError::DeviceNotStereo, "Speakers"}), "Audio output device could not be found: Speakers"},
      {EngineErrorText({EEngineError::StreamNotStarted, "Speakers"}),
       "Audio output device could not be opened: the sound server did not start the stream"},
      {AudioUnreadableMessage(TAudioFileError(EAudioFileError::NoSound).In("/m/take.ogg")),
       "The audio file \"take.ogg\" could not be read (no sound in the file)."},
      {SynthMessage({}), ""},
      {SynthMessage({ESynthError::ModuleNotLoaded, {}, "quintavel-fluidsynth.so was not found"}),
       "The synthesiser could not be started: quintavel-fluidsynth.so was not found"},
      {SynthMessage({ESynthError::NotCreated}), "The synthesiser could not be started"},
      {SynthMessage({ESynthError::SoundFontMissing, "/f/gm.sf2"}), SoundFontFailedMessage("/f/gm.sf2", "the file does not exist")},
      {SynthMessage({ESynthError::SoundFontNotAFile, "/f/gm.sf2"}), SoundFontFailedMessage("/f/gm.sf2", "it is not a file")},
      {SynthMessage({ESynthError::SoundFontUnreadable, "/f/gm.sf2", "Permission denied"}),
       SoundFontFailedMessage("/f/gm.sf2", "it cannot be read: Permission denied")},
      {SynthMessage({ESynthError::SoundFontNotASoundFont, "/f/gm.sf2"}), SoundFontFailedMessage("/f/gm.sf2", "it is not a SoundFont")},
      {SynthMessage({ESynthError::SoundFontDamaged, "/f/gm.sf2"}),
       "The SoundFont \"/f/gm.sf2\" could not be loaded (it is damaged or not a SoundFont): MIDI output device 0 "
       "stays silent. Name another SoundFont in the environment variable QUINTAVEL_SOUNDFONT."},
      {AudioTooShortMessage("/m/one.wav", 1), "Audio file is too short: \"one.wav\" holds 1 sample frame, at least 50000 are needed."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Here the codes come from real files. The outer code says what went wrong with the sample, and
// Source says why reading failed; it stays None when the file is missing or too long.
TEST(AudioMessages, EachRoadOfTheSampleReaderGivesItsCode) {
  qvtest::TempDir dir;
  const std::string missing = (dir / "missing.wav").string(), garbage = (dir / "garbage.wav").string(),
                    nan = (dir / "nan.wav").string(), longer = (dir / "long.wav").string();
  // The file exists and can be opened, but its bytes are no sound format, so the refusal comes
  // from the library.
  qvtest::WriteFile(garbage, std::string(4096, 'x'));
  std::vector<float> samples(1000, 0.25f);
  // One bad value among 1000 is enough to refuse the file. It has to be written as float, since
  // 16-bit PCM cannot hold a NaN.
  samples[10] = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(qvtest::WriteSound(nan, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, samples));
  // 61000 frames at 1000 Hz last 61 seconds, just over the 60-second limit, and the low rate keeps
  // the file small.
  ASSERT_TRUE(qvtest::WriteSound(longer, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000, 1, std::vector<float>(61000, 0.1f)));
  const struct {
    std::string path;
    ESampleFileError code;
    EAudioFileError source;
  } cases[] = {
      {missing, ESampleFileError::Missing, EAudioFileError::None},
      {garbage, ESampleFileError::Unreadable, EAudioFileError::Library},
      {nan, ESampleFileError::Unreadable, EAudioFileError::NotNumbers},
      {longer, ESampleFileError::TooLong, EAudioFileError::None},
  };
  for (const auto& c : cases) {
    TSampleData data;
    const TSampleFileError got = LoadSampleFile(c.path, data);
    // The sentence is printed with a mismatch, so a wrong code can be read without looking up its
    // number.
    EXPECT_EQ(got.Code, c.code) << c.path << ": " << SampleFileMessage(got);
    EXPECT_EQ(got.File, c.path);
    EXPECT_EQ(got.Source.Code, c.source) << c.path;
  }
}

// SoundFontProblem is given only a path, so these faults are found without creating a synthesiser.
TEST(AudioMessages, EachRoadOfTheSoundFontCheckGivesItsCodeWithTheFile) {
  qvtest::TempDir dir;
  const std::string missing = (dir / "none.sf2").string(), folder = (dir / "folder.sf2").string(),
                    text = (dir / "text.sf2").string();
  // A folder with the right extension exists, so it must be told apart from both a missing file
  // and a damaged one.
  std::filesystem::create_directory(folder);
  qvtest::WriteFile(text, "not a SoundFont");
  const struct {
    std::string path;
    ESynthError code;
  } cases[] = {
      {missing, ESynthError::SoundFontMissing},
      {folder, ESynthError::SoundFontNotAFile},
      {text, ESynthError::SoundFontNotASoundFont},
  };
  for (const auto& c : cases) {
    const TSynthError got = SoundFontProblem(c.path);
    EXPECT_EQ(got.Code, c.code) << c.path << ": " << SynthMessage(got);
    EXPECT_EQ(got.File, c.path);
  }
}

// Opening track 0 reports TAudioFileError directly, with no outer code around it, so the system's
// own reason is compared as well as the code.
TEST(AudioMessages, EachRoadOfTrack0sOpenGivesItsCodeWithTheFile) {
  qvtest::TempDir dir;
  const std::string missing = (dir / "missing.wav").string(), text = (dir / "notes.txt").string(),
                    nan = (dir / "nan.wav").string();
  qvtest::WriteFile(text, "words");
  // 60000 mono frames are above the 50000 minimum named in the too-short sentence, so length is
  // not what is wrong with this file.
  std::vector<float> samples(60000, 0.25f);
  // Infinity is refused with the same code as the NaN in the sample reader's test.
  samples[10] = std::numeric_limits<float>::infinity();
  ASSERT_TRUE(qvtest::WriteSound(nan, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, samples));
  // The expected faults leave File empty, because the loop compares it with the path instead. The
  // ENOENT text is taken from strerror at run time, so it follows the system's wording.
  const struct {
    std::string path;
    TAudioFileError want;
  } cases[] = {
      {missing, {EAudioFileError::System, std::strerror(ENOENT)}},
      {text, {EAudioFileError::NotAudioFile}},
      {nan, {EAudioFileError::NotNumbers}},
  };
  for (const auto& c : cases) {
    // A new null pointer for each case, so the last check shows that a failed open hands out no
    // stream.
    std::shared_ptr<TAudioStream> stream;
    const TAudioFileError got = TAudioStream::Open(c.path, 44100, stream);
    EXPECT_EQ(got.Code, c.want.Code) << c.path << ": " << AudioFileReason(got);
    EXPECT_EQ(got.Reason, c.want.Reason) << c.path;
    EXPECT_EQ(got.File, c.path);
    EXPECT_FALSE(stream) << c.path;
  }
}

}  // namespace
