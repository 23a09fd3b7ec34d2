// The command line's export modes, run as the program with no display and no sound server.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "export/export_messages.h"
#include "../audio/audio_fixtures.h"
#include "../sequencer/seq_fakes.h"
#include "project/prop_file.h"
#include "project/project_messages.h"
#include "command_output.h"
#include "export/io/midi_export.h"
#include "lyrics/lyrics_file.h"
#include "missing_resource.h"
#include "project/project_loader.h"
#include "project/project_writer.h"
#include "song/text_lines.h"
#include "temp_dir.h"

using namespace qv;

namespace {

struct TRun {
  // Stays at -1 when the command did not end by an exit of its own, such as after a signal, so a
  // crash can't pass for one of the statuses 0, 1 or 2 that the tests expect.
  int Status = -1;
  std::string Err;
};

// Googletest makes a new fixture object for every test, so each one starts with an empty folder of
// its own, and the cases inside one test share it. A test that loops over cases has to clear or
// check what the case before left there.
class ExportCommand : public ::testing::Test {
 protected:
  qvtest::TempDir dir;

  // The program with no display, no sound server to reach, and a platform that would need a
  // display if a window were made.
  TRun Run(const std::string& args) {
    // The captured text lies in the same folder as the exports, so a test that walks dir meets it
    // too. The redirection empties it on each run, and Err therefore tells of the last run alone.
    const std::string err = (dir / "stderr").string();
    // Nothing ever creates the socket named here, and the settings and data folders lead into dir,
    // so the outcome doesn't hang on the machine's sound server or the user's own settings.
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb PULSE_SERVER=unix:" +
                            (dir / "no-server").string() + " XDG_RUNTIME_DIR=" + dir.path().string() +
                            " XDG_CONFIG_HOME=" + (dir / "config").string() +
                            " XDG_DATA_HOME=" + (dir / "data").string() + " ";
    // The line goes through the shell, so callers put the quotes around paths in args themselves.
    // What comes back is a wait status and not the exit code, which is why it is unpacked below:
    // on Linux an exit with 1 arrives here as 256.
    const int raw = std::system((env + QV_QUINTAVEL + " " + args + " >/dev/null 2>'" + err + "'").c_str());
    TRun r;
    r.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.Err = qvtest::ReadFile(err);
    return r;
  }

  // Gives the path as text, ready to be put into a command line. A failed save is reported but
  // doesn't stop the test, so the program's own error about the project may follow it.
  std::string SaveProject(const TProject& song, const std::string& name = "song.qvy") {
    const auto file = dir / name;
    const TPropLines prop = DefaultPropLines();
    EXPECT_TRUE(SaveProjectFile(file, song, MakeProjDeviceLines(prop, ReadPropSettings(prop)), {}).Ok);
    return file.string();
  }

  // The tempo is left as QuietSong sets it. The ticks expected in the karaoke test are worked out
  // from that tempo, so a change of it here shifts them.
  static TProject Song() {
    TProject s = qvtest::QuietSong();
    s.RepeatCount = 2;
    s.StopDelay = 1;
    qvtest::SetSlots(s, {"1", "2"});
    qvtest::SetNote(s, 1, 1, 1, 60);
    qvtest::SetNote(s, 2, 2, 5, 67);
    qvtest::SetColor(s, 1, 6, 3, clBeat);
    return s;
  }

  // The song as the program loads it from its file.
  static TProject Loaded(const std::string& file) {
    const TProjLoadResult r = ReadProjectFile(file, TProject(), ELoadMode::Open);
    EXPECT_TRUE(r.Ok()) << ProjectMessage(r.Error);
    // After a failed load there is no Project to read, so an empty song is returned and the test
    // goes on to fail at its comparison.
    return r.Ok() ? r.Project->Song : TProject();
  }
};

}  // namespace

TEST_F(ExportCommand, WritesTheMenusFileWithoutDisplayOrSoundServer) {
  const std::string project = SaveProject(Song());
  const auto out = dir / "out.mid";
  const TRun r = Run("--export-midi '" + out.string() + "' '" + project + "'");
  ASSERT_EQ(r.Status, 0) << r.Err;
  const auto same = dir / "same.mid";
  // The expected file is made in this process from the project read back from disk, not from
  // Song(), so whatever saving and loading change is the same on both sides. The title "song"
  // matches the name of the project file without its extension.
  ASSERT_EQ(qv::ExportMessage(ExportMidiFile(Loaded(project), "song", same)), "");
  EXPECT_EQ(qvtest::ReadFile(out), qvtest::ReadFile(same));
}

TEST_F(ExportCommand, FailuresSayWhyOnStderrAndLeaveNothingUnderTheName) {
  const std::string project = SaveProject(Song());
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string told;
  };
  std::filesystem::create_directory(dir / "ro");
  std::filesystem::permissions(dir / "ro",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool root = ::geteuid() == 0;  // root writes into any folder
  const std::string kept = (dir / "kept.mid").string();
  qvtest::WriteFile(kept, "an old file");
  // Status 1 is for an export that was started and failed, 2 for a command line that is refused.
  std::vector<Case> cases = {
      {"no such project", "--export-midi '" + kept + "' '" + (dir / "none.qvy").string() + "'", 1,
       "No such file or directory"},
      {"no such folder", "--export-midi '" + (dir / "none" / "x.mid").string() + "' '" + project + "'", 1,
       "Cannot write"},
      {"a folder under the name", "--export-midi '" + dir.path().string() + "' '" + project + "'", 1,
       "Cannot write"},
      {"a missing argument", "--export-midi '" + kept + "'", 2, "usage: quintavel --export-midi"},
      {"an unknown option", "--export-midi '" + kept + "' '" + project + "' --rate 5", 2,
       "unknown option --rate"},
      {"karaoke without timed lyrics",
       "--export-karaoke '" + kept + "' '" + project + "' --audio-file '" + (dir / "none.wav").string() + "'",
       1, "Cannot open the audio file"},
  };
  if (!root)
    cases.push_back({"an unwritable folder",
                     "--export-midi '" + (dir / "ro" / "x.mid").string() + "' '" + project + "'", 1,
                     "Permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun r = Run(c.args);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_NE(r.Err.find(c.told), std::string::npos) << r.Err;
    // Checked after every case, also those that write elsewhere, so the old file must outlive the
    // whole row of failures.
    EXPECT_EQ(qvtest::ReadFile(kept), "an old file");
  }
  // Write permission is given back so that the folder, and anything wrongly left in it, can be
  // removed.
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "ro"));
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();  // no temporary left
}

TEST_F(ExportCommand, KaraokeTakesTheTimedLyricsBesideTheAudioFile) {
  if (qvtest::CommandOutput("command -v midicsv").empty()) QV_SKIP_MISSING("midicsv is not installed");
  const std::string project = SaveProject(Song());
  const auto audio = dir / "voice.wav";
  ASSERT_TRUE(qvtest::WriteSound(audio, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                                 qvtest::Sine(440, 22050, 22050 * 3, 1)));
  const TLines text = {"one two"};
  // The times are sample frames of the 22050 Hz sound: 11025 is 0.5 s and 22050 is 1 s.
  const std::vector<TTimingPair> pairs = {{11025, "one "}, {22050, "two "}};
  ASSERT_TRUE(
      WriteLinesAtomic(AKarFile(audio), TimingFileLines(HeaderLine(1, 2, 8, 22050 * 3, 1), text, pairs)));
  // The command names only the sound. The lyrics are found because they were written under the
  // name AKarFile derives from it.
  const auto out = dir / "out.kar";
  const TRun r =
      Run("--export-karaoke '" + out.string() + "' '" + project + "' --audio-file '" + audio.string() + "'");
  ASSERT_EQ(r.Status, 0) << r.Err;
  // 90 BPM: 167 ms a step of 240 ticks, the first step 334 ms after the press; 0.5 s is
  // 238.56 ticks after it, 1 s 957.13.
  const std::string csv = qvtest::CommandOutput("midicsv '" + out.string() + "'");
  // 238.56 is rounded to 239. In a karaoke file a backslash before the text starts a new screen,
  // and midicsv prints it doubled, so the four in this literal stand for a single one in the file.
  EXPECT_NE(csv.find("2, 239, Text_t, \"\\\\one \""), std::string::npos) << csv;
  EXPECT_NE(csv.find("2, 957, Text_t, \"two \""), std::string::npos) << csv;
}

TEST_F(ExportCommand, HelpListsTheExportModes) {
  const std::string help = qvtest::CommandOutput(std::string("env -u DISPLAY ") + QV_QUINTAVEL + " --help");
  EXPECT_NE(help.find("--export-midi OUT.mid PROJECT.qvy"), std::string::npos) << help;
  EXPECT_NE(help.find("--export-karaoke OUT.kar PROJECT.qvy --audio-file FILE"), std::string::npos) << help;
}

// One parser reads every mode: what one mode takes is refused in another, in one line and
// before any window; Qt's own options pass.
TEST_F(ExportCommand, OneCommandLineForEveryMode) {
  const std::string project = SaveProject(Song());
  const std::string out = (dir / "out.mid").string();
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string told;
  };
  const std::vector<Case> cases = {
      {"two modes", "--export-midi '" + out + "' --export-audio x.wav '" + project + "'", 2,
       "one export mode at a time: --export-midi and --export-audio"},
      {"an export's option without a mode", "--rate 48000 '" + project + "'", 2,
       "unknown option --rate without an export mode"},
      {"the audio file of a MIDI export", "--export-midi '" + out + "' '" + project + "' --audio-file a.wav", 2,
       "unknown option --audio-file for --export-midi"},
      {"a mode without its value", "--export-karaoke", 2, "--export-karaoke needs a value"},
      {"two projects for the window", "'" + project + "' other.qvy", 2, "one project at a time"},
      {"an option after the project", "'" + project + "' --export-midi '" + out + "'", 0, ""},
      {"Qt's options beside a mode", "-platform offscreen -style Fusion --export-midi '" + out + "' '" + project + "'",
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the file of an earlier case that succeeded would make a refused one look as if
    // it had written.
    std::filesystem::remove(out);
    const TRun r = Run(c.args);
    EXPECT_EQ(r.Status, c.status) << r.Err;
    EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
    if (c.status == 0) continue;
    EXPECT_NE(r.Err.find(c.told), std::string::npos) << r.Err;
    // Exactly one line end: the refusal comes without a usage text or warnings around it.
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  }
}

// --jobs takes the number of threads the audio export renders on; any number writes the same
// file, and a wrong one is refused before anything is written.
TEST_F(ExportCommand, JobsTakesTheNumberOfThreadsOfTheAudioExport) {
  const std::string project = SaveProject(Song());
  struct Case {
    const char* jobs;  // null: the option without its value
    int status;
    std::string told;
  };
  const Case cases[] = {
      {"1", 0, ""},
      {"4", 0, ""},
      {"0", 2, "--jobs takes 1 to 64, not \"0\""},
      {"-1", 2, "--jobs takes 1 to 64, not \"-1\""},
      {"x", 2, "--jobs takes 1 to 64, not \"x\""},
      {nullptr, 2, "--jobs needs a value"},
  };
  // Holds the bytes of the first run that succeeds, the one with 1 thread, which the run with 4 is
  // then compared to.
  std::string first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jobs ? c.jobs : "missing");
    const auto out = dir / "out.flac";
    std::filesystem::remove(out);
    // The option stands last on the line, so without its value there is no later argument that
    // could be taken for one.
    const std::string jobs = c.jobs ? std::string(" --jobs '") + c.jobs + "'" : " --jobs";
    const TRun r = Run("--export-audio '" + out.string() + "' '" + project + "'" + jobs);
    EXPECT_EQ(r.Status, c.status) << r.Err;
    EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
    if (c.status != 0) {
      EXPECT_NE(r.Err.find(c.told), std::string::npos) << r.Err;
      // Leaving here also keeps the null jobs of the last case away from the message below, which
      // prints it.
      continue;
    }
    const std::string written = qvtest::ReadFile(out);
    if (first.empty()) first = written;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files into the log
    // when they differ.
    EXPECT_TRUE(written == first) << "the file of --jobs " << c.jobs << " differs";
  }
  const std::string help = qvtest::CommandOutput(std::string("env -u DISPLAY ") + QV_QUINTAVEL + " --help");
  EXPECT_NE(help.find("[--jobs N]"), std::string::npos) << help;
  EXPECT_NE(help.find("--jobs <N>"), std::string::npos) << help;
}
