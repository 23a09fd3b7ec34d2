// quintavel --export-audio run as a user runs it: without a display or a sound server, its
// exit status and message, and nothing left under OUT when it fails.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../audio/audio_fixtures.h"
#include "../sequencer/seq_fakes.h"
#include "export/audio_format.h"
#include "export/export_messages.h"
#include "project/project_writer.h"
#include "quintavel_run.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

using qvtest::Quintavel;
using qvtest::TRun;

// Each test builds its own temporary folder with a 1.7 s song, a song too long to export and a
// sound file, so tests can count what an export leaves behind. The constructor checks with EXPECT
// because gtest's ASSERT macros return from the function and do not compile in a constructor.
struct TCommandFixture {
  qvtest::TempDir dir;
  TCommandFixture() {
    qv::TProject song = qvtest::QuietSong();
    song.BPMWhole = 150;
    song.RepeatCount = 1;
    song.StopDelay = 0;
    qvtest::SetSlots(song, {"1"});
    for (int step : {1, 5, 9, 13}) qvtest::SetNote(song, 1, 1, step, 60 + step);
    EXPECT_TRUE(qv::SaveProjectFile(dir / "song.qvy", song, qv::TProjDeviceLines(), {false, {}}).Ok);
    // The largest repeat count a project holds: days of sound.
    song.RepeatCount = 9999;
    // The notes set above stay; only tempo, slots and repeat count change. 8 boxes of 16 steps,
    // 9999 times, plus the lead-in step make 1,279,873 steps of 167 ms, about 213,739 s or
    // 59:22:19.
    song.BPMWhole = 90;
    qvtest::SetSlots(song, {"1", "1", "1", "1", "1", "1", "1", "1"});
    EXPECT_TRUE(qv::SaveProjectFile(dir / "endless.qvy", song, qv::TProjDeviceLines(), {false, {}}).Ok);
    // Three seconds, longer than the song, and at 44100 Hz, so the 48000 Hz case below mixes in a
    // file whose rate is not the export's.
    EXPECT_TRUE(qvtest::WriteSound(dir / "backing.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                   qvtest::Sine(220, 44100, 3 * 44100, 2, 0.3f)));
  }
};

TEST(ExportAudioCommand, WritesTheFileWithoutDisplayOrSoundServer) {
  struct Case {
    const char* args;
    const char* out;
    int rate;
  };
  const Case cases[] = {
      {"--export-audio out.wav song.qvy", "out.wav", 44100},
      {"--export-audio out.ogg song.qvy --rate 48000 --audio-file backing.wav", "out.ogg", 48000},
      {"--export-audio out.flac --audio-file backing.wav song.qvy", "out.flac", 44100},
  };
  TCommandFixture f;
  // The cases share one folder, which works because each writes a different name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const TRun run = Quintavel(f.dir, c.args);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("exported to"), std::string::npos) << run.output;
    // Said before it starts: the song's 1.7 s.
    EXPECT_NE(run.output.find("Writing 0:00:02 of sound to \"" + std::string(c.out) + "\"."),
              std::string::npos)
        << run.output;
    SF_INFO info{};
    std::vector<float> back;
    ASSERT_TRUE(qvtest::ReadSound(f.dir / c.out, info, back));
    EXPECT_EQ(info.samplerate, c.rate);
    // A lower bound, since the last notes may ring on after the song: 1.7 s is 74970 frames at
    // 44100 Hz and 81600 at 48000 Hz.
    EXPECT_GE(info.frames, static_cast<sf_count_t>(1.7 * c.rate));  // the song's 17 steps
  }
}

TEST(ExportAudioCommand, AFailureSaysWhyAndLeavesNothingUnderOut) {
  struct Case {
    const char* args;
    const char* out;
    std::string message;
    int status;  // 2: a wrong command line, as in the other export modes; 1: a failed export
  };
  // The message is a std::string so that it keeps its own copy of strerror's text, whose buffer a
  // later call may overwrite. Where a file is at fault, the message must contain its name.
  const Case cases[] = {
      {"--export-audio out.mp3 song.qvy", "out.mp3", "must end in .wav, .flac or .ogg", 2},
      {"--export-audio out.wav missing.qvy", "out.wav", "missing.qvy", 1},
      {"--export-audio out.wav song.qvy --rate 22050", "out.wav", "--rate takes 44100 or 48000", 2},
      {"--export-audio out.wav song.qvy --rate", "out.wav", "--rate needs a value", 2},
      {"--export-audio out.wav song.qvy --audio-file none.wav", "out.wav", "none.wav", 1},
      {"--export-audio no/out.wav song.qvy", "no/out.wav", std::strerror(ENOENT), 1},
      {"--export-audio out.wav", "out.wav", "usage", 2},
      {"--export-audio out.wav song.qvy --loud", "out.wav", "unknown option --loud", 2},
      // Refused before it starts, with its length: 8 boxes of 167 ms steps, 9999 times.
      {"--export-audio out.wav endless.qvy", "out.wav",
       "The song plays for 59:22:19, longer than the 4:00:00 an export may be", 1},
  };
  TCommandFixture f;
  const auto before = std::distance(fs::directory_iterator(f.dir.path()), {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const TRun run = Quintavel(f.dir, c.args);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(f.dir / c.out));
    // Catches a partial file left under another name, which the check of OUT alone would miss.
    // Counting after every case lets the trace name the one that left it.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.path()), {}), before);
  }
}

TEST(ExportAudioCommand, CtrlCCancelsItAndLeavesNothing) {
  TCommandFixture f;
  qv::TProject song = qvtest::QuietSong();
  song.BPMWhole = 150;
  song.RepeatCount = 300;  // 8 minutes of sound: far from done when the signal comes
  song.StopDelay = 0;
  qvtest::SetSlots(song, {"1"});
  for (int step : {1, 5, 9, 13}) qvtest::SetNote(song, 1, 1, step, 60 + step);
  ASSERT_TRUE(qv::SaveProjectFile(f.dir / "long.qvy", song, qv::TProjDeviceLines(), {false, {}}).Ok);
  // Counted after long.qvy is written, so the project itself is not taken for a leftover.
  const auto before = std::distance(fs::directory_iterator(f.dir.path()), {});
  // Interrupted once it has said what it writes and has begun.
  const std::string cmd =
      "cd '" + f.dir.path().string() +
      "' && (env -u DISPLAY -u WAYLAND_DISPLAY PULSE_SERVER=unix:/nonexistent '" QV_QUINTAVEL
      "' --export-audio long.wav long.qvy 2>interrupted.txt & pid=$!; "
      "for i in $(seq 1200); do grep -q Writing interrupted.txt && break; sleep 0.05; done; sleep 0.3; "
      "kill -INT $pid; "
      "wait $pid; echo \"status=$?\"; cat interrupted.txt)";
  // The shell runs the export in the background and polls its stderr for up to 60 s (1200 times
  // 0.05 s), so a slow start does not bring the signal too early. A non-interactive shell starts
  // background jobs with SIGINT ignored, so the cancel works only if the program installs its own
  // handler.
  const std::string output = qvtest::CommandOutput(cmd);
  EXPECT_NE(output.find("status=1"), std::string::npos) << output;
  // 300 times 16 steps plus the lead-in step are 4801 steps of 100 ms, 480.1 s; the length is
  // rounded up to whole seconds.
  EXPECT_NE(output.find("Writing 0:08:01 of sound to \"long.wav\"."), std::string::npos) << output;
  EXPECT_NE(output.find(qv::kExportCancelled), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(f.dir / "long.wav"));
  EXPECT_EQ(std::distance(fs::directory_iterator(f.dir.path()), {}), before + 1);  // its output; no partial file
}

TEST(ExportAudioCommand, HelpNamesIt) {
  TCommandFixture f;
  const TRun run = Quintavel(f.dir, "--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("--export-audio OUT.wav|.flac|.ogg PROJECT.qvy"), std::string::npos)
      << run.output;
}

}  // namespace
