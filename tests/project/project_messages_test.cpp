// A project's fault is a code with its data: each road gives its code, and the words are made
// from the code in one place.
#include "project/project_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "project/project_loader.h"
#include "project/project_writer.h"
#include "project/undo_store.h"
#include "special_files.h"
#include "temp_dir.h"

namespace {

using namespace qv;
using E = EProjectError;

// The offending text has a field of its own that the short brace form (code, file, reason) does
// not fill, so it is set afterwards.
TProjectError NotAnInteger(const std::string& text) {
  TProjectError e(E::NotAnInteger);
  e.Text = text;
  return e;
}

TEST(ProjectMessages, EachCodeWithItsDataGivesItsSentence) {
  // Each error is written as code, file and reason, and a code uses only the parts its sentence
  // needs. Line breaks and the zero byte in a path come out as "?", so a message stays on one
  // line. The length 10 is needed for the path with the zero byte, which would otherwise end at
  // "/p/a". A missing wave is named without its folder; the audio and lyrics sentences name no
  // file.
  const struct {
    TProjectError error;
    const char* message;
  } cases[] = {
      {{}, ""},
      {{E::InvalidFile}, "Invalid project file!"},
      {NotAnInteger("9O"), "'9O' is not a valid integer value"},
      {NotAnInteger(""), "'' is not a valid integer value"},
      {{E::OpenNameInvalid, "/p/a\nb.qvy"}, "Cannot open file \"/p/a?b.qvy\". The file name is not valid."},
      {{E::CannotOpen, "/p/song.qvy", "Not a regular file"}, "Cannot open file \"/p/song.qvy\". Not a regular file"},
      {{E::CreateNameInvalid, std::string("/p/a\0b.qvy", 10)},
       "Cannot create file \"/p/a?b.qvy\". The file name is not valid."},
      {{E::LyricsAreProject, "/p/song.txt"}, "Cannot create file \"/p/song.txt\". It is the project file."},
      {{E::LineBreakInText, "/p/song.qvy"},
       "Cannot create file \"/p/song.qvy\". A text of the song holds a line break."},
      {{E::CannotCreate, "/p/song.qvy", "No space left on device"},
       "Cannot create file \"/p/song.qvy\". No space left on device"},
      {{E::CannotCreate, "/t\r/1.qvy", "The file name is not valid"},
       "Cannot create file \"/t?/1.qvy\". The file name is not valid"},
      {{E::WaveNotFound, "/s/gone.wav"}, "File gone.wav could not be found!"},
      {{E::AudioNotFound, "/a/none.mp3"}, "Audio file could not be found!"},
      {{E::AudioFormatInvalid, "/a/music.flac"}, "Invalid audio file format."},
      {{E::LyricsNotFound, "/t/missing.txt"}, "Lyrics file could not be found!"},
      {{E::UnableToUndo}, "Unable to undo."},
      {{E::UnableToRedo}, "Unable to redo."},
      {{E::Unexpected, {}, "std::bad_alloc"}, "std::bad_alloc"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProjectMessage(c.error), c.message) << static_cast<int>(c.error.Code);
}

// Compares the fields as well as the code, because several sentences leave data out: a wrong path
// in a missing-audio error would not show in its message.
void ExpectError(const TProjectError& got, const TProjectError& want, const std::string& what) {
  EXPECT_EQ(got.Code, want.Code) << what << ": " << ProjectMessage(got);
  EXPECT_EQ(got.File, want.File) << what;
  EXPECT_EQ(got.Reason, want.Reason) << what;
  EXPECT_EQ(got.Text, want.Text) << what;
}

TEST(ProjectMessages, EachRoadOfTheReaderGivesItsCode) {
  qvtest::TempDir dir;
  // The bad name is never created on disk: it must be refused for its line break before the file
  // is looked for, or the code would be CannotOpen.
  const std::string badName = (dir / "a\nb.qvy").string(), missing = (dir / "none.qvy").string();
  const auto fifo = dir / "fifo.qvy", huge = dir / "huge.qvy", empty = dir / "empty.qvy";
  qvtest::MakeSpecialFile(qvtest::ESpecialFile::Fifo, fifo);
  qvtest::MakeSpecialFile(qvtest::ESpecialFile::Huge, huge);
  qvtest::MakeSpecialFile(qvtest::ESpecialFile::Empty, empty);
  const struct {
    std::string file;
    TProjectError want;
  } cases[] = {
      {badName, {E::OpenNameInvalid, badName}},
      {missing, {E::CannotOpen, missing, "No such file or directory"}},
      {fifo.string(), {E::CannotOpen, fifo.string(), "Not a regular file"}},
      {huge.string(), {E::InvalidFile}},
      {empty.string(), {E::InvalidFile}},
  };
  for (const auto& c : cases) ExpectError(ReadProjectFile(c.file, TProject(), ELoadMode::Open).Error, c.want, c.file);

  TProjLines lines = BuildProjLines(TProject(), TProjDeviceLines(), "");
  lines[33] = "9O";
  ExpectError(LoadProjLines(lines, TProject(), ELoadMode::Open).Error, NotAnInteger("9O"), "a malformed tempo");
  lines.pop_back();
  ExpectError(LoadProjLines(lines, TProject(), ELoadMode::Open).Error, {E::InvalidFile}, "3,031 lines");
}

TEST(ProjectMessages, EachRoadOfTheWriterGivesItsCode) {
  qvtest::TempDir dir;
  TProject broken;
  // A line break inside a text would split it over two lines and shift all that follow, so the
  // writer refuses the song.
  broken.Beat(5).WavFile = "/w/a\nb.wav";
  // Lyrics are saved beside the project with the extension .txt. A project that is itself called
  // song.txt would share that file with its lyrics.
  const std::string badName = (dir / "a\rb.qvy").string(), song = (dir / "song.qvy").string(),
                    asTxt = (dir / "song.txt").string(), inNone = (dir / "none" / "song.qvy").string();
  const struct {
    std::string file;
    TProject song;
    TLyricsToSave lyrics;
    TProjectError want;
  } cases[] = {
      {badName, {}, {}, {E::CreateNameInvalid, badName}},
      {asTxt, {}, {false, {"words"}}, {E::LyricsAreProject, asTxt}},
      {song, broken, {}, {E::LineBreakInText, song}},
      {inNone, {}, {}, {E::CannotCreate, inNone, "No such file or directory"}},
      {song, {}, {false, {"words"}}, {}},
  };
  // The last row is a save that works: it must return an empty error, under the same name that was
  // refused before because of its song.
  for (const auto& c : cases)
    ExpectError(SaveProjectFile(c.file, c.song, TProjDeviceLines(), c.lyrics).Error, c.want, c.file);
}

TEST(ProjectMessages, MissingNamedFilesAndAnEmptyHistoryGiveTheirCodes) {
  TProject song;
  song.Beat(6).WavFile = "/s/gone.wav";
  song.Track0.OrigFile = "/a/none.mp3";
  song.TxtFileName = "/t/missing.txt";
  // No file exists for this check, so each of the three names gives its own error, with the full
  // path kept as data.
  const auto errors = CheckNamedFiles(song, ELoadMode::Open, [](const std::string&) { return false; });
  // Has to hold before the errors are taken by index.
  ASSERT_EQ(errors.size(), 3u);
  ExpectError(errors[0], {E::WaveNotFound, "/s/gone.wav"}, "wave");
  ExpectError(errors[1], {E::AudioNotFound, "/a/none.mp3"}, "audio");
  ExpectError(errors[2], {E::LyricsNotFound, "/t/missing.txt"}, "lyrics");

  qvtest::TempDir dir;
  TUndoStore store(dir.path());
  TUndoState undo;
  // An error counts as true only when it holds a fault, so false means the first snapshot was
  // written.
  ASSERT_FALSE(store.WriteFirst(undo, TProject(), {}, {}));
  // The history holds just that one snapshot, so there is nothing to step to either way, and each
  // direction has its own code.
  ExpectError(store.Step(undo, -1, TProject()).Load.Error, {E::UnableToUndo}, "undo");
  ExpectError(store.Step(undo, +1, TProject()).Load.Error, {E::UnableToRedo}, "redo");
  // The folder is not created on demand: the write fails, and the error names the path of the
  // first snapshot, which is number 1.
  TUndoStore nowhere(dir / "absent");
  const TProjectError failed = nowhere.WriteFirst(undo, TProject(), {}, {});
  ExpectError(failed, {E::CannotCreate, nowhere.SnapshotPath(1).string(), "No such file or directory"}, "snapshot");
}

}  // namespace
