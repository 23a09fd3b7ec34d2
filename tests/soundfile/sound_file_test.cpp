/*
 * Puts special files such as a FIFO, a directory and an oversized file before the WAV readers, and
 * checks that each reader refuses them with its message and that TSoundFile gives the matching
 * reason.
 */
#include "soundfile/io/sound_file.h"

#include <gtest/gtest.h>

#include "audio/audio_messages.h"
#include "audio/io/sample_player.h"
#include "edit/io/wav_check.h"
#include "special_files.h"
#include "temp_dir.h"

using namespace qv;

namespace {

// Both WAV readers, the beat-track check and the sampler, refuse what is not a sound they can
// use with their message, and never wait on a FIFO or read 100 MB of zeros.
TEST(SoundFile, SpecialFilesAreRefusedByEveryWavReaderNeverWaitedOn) {
  for (const auto& special : qvtest::SpecialFiles()) {
    // A new directory for each kind, so the fixed name beat.wav is free again on every pass.
    qvtest::TempDir dir;
    const std::string path = (dir / "beat.wav").string();
    qvtest::MakeSpecialFile(special.Kind, path);
    TWavProblem checked;
    std::string loaded;
    std::string opened;
    // The results are declared outside the lambda, so they can be compared once all three readers
    // have returned.
    qvtest::WithWatchdog(std::string("reading a WAV file: ") + special.Name, [&] {
      checked = CheckWavFile(path);
      TSampleData data;
      loaded = SampleFileMessage(LoadSampleFile(path, data));
      TSoundFile file;
      opened = AudioFileReason(file.Open(path));
    });
    EXPECT_EQ(WavProblemMessage(checked), "The file \"" + path + "\" could not be read as a WAV sound.")
        << special.Name;
    // rfind from position 0 is a prefix test: it yields 0 only when the message starts with this
    // text, and whatever follows the path is left open.
    EXPECT_EQ(loaded.rfind("Wave file could not be read: " + path, 0), 0u) << special.Name << ": " << loaded;
    EXPECT_FALSE(opened.empty()) << special.Name;
  }
}

TEST(SoundFile, ReasonTellsWhyTheFileWasRefused) {
  qvtest::TempDir dir;
  struct Case {
    qvtest::ESpecialFile kind;
    std::string reason;
  };
  const Case cases[] = {
      {qvtest::ESpecialFile::Fifo, kNotRegularFileReason},
      {qvtest::ESpecialFile::Directory, kNotRegularFileReason},
      {qvtest::ESpecialFile::Huge, kFileTooLargeReason},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The cases share one directory, so the counter gives them separate names: f0.wav, f1.wav,
    // f2.wav.
    const auto path = dir / ("f" + std::to_string(n++) + ".wav");
    qvtest::MakeSpecialFile(c.kind, path);
    TSoundFile file;
    EXPECT_EQ(AudioFileReason(file.Open(path.string(), 1024 * 1024)), c.reason) << path;
    EXPECT_EQ(file.Sound(), nullptr);
  }
}

}  // namespace
