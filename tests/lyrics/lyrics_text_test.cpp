/*
 * Checks the lyrics text reader through real files: each read gives back either the lines or an
 * error message, and the tests compare both. The first test reads special files and a missing one
 * and expects a fixed message for each that is no text. The second writes raw bytes and compares
 * the decoded UTF-8 lines.
 */
#include "lyrics/lyrics_text.h"

#include <gtest/gtest.h>

#include <string>

#include "special_files.h"
#include "temp_dir.h"

namespace {

using qvtest::ESpecialFile;

// Each way a chosen file is no song text has its own message, never "could not be found" for a
// file that is there.
TEST(LyricsText, EachKindOfFileThatIsNoTextSaysWhy) {
  struct Case {
    ESpecialFile kind;
    const char* message;  // "" when the file reads as a (possibly empty) text
  };
  const Case cases[] = {
      {ESpecialFile::Fifo, "Text file could not be read (it is not a regular file)."},
      {ESpecialFile::Directory, "Text file could not be read (it is not a regular file)."},
      {ESpecialFile::Huge, "Text file is too large to be a song text."},
      {ESpecialFile::Empty, ""},
  };
  for (const Case& c : cases) {
    qvtest::TempDir dir;
    const auto file = dir / "song.txt";
    qvtest::MakeSpecialFile(c.kind, file);
    qv::TLyricsTextRead read;
    // Opening a FIFO that has no writer blocks, so a reader that simply opened the file would hang
    // here.
    qvtest::WithWatchdog("reading a lyrics text", [&] { read = qv::ReadLyricsText(file); });
    // The enum value is the index into the table, so both must keep the same order.
    const char* name = qvtest::SpecialFiles()[static_cast<int>(c.kind)].Name;
    EXPECT_EQ(read.Error, c.message) << name;
    EXPECT_EQ(read.Lines.has_value(), std::string(c.message).empty()) << name;
  }
  qvtest::TempDir dir;
  EXPECT_EQ(qv::ReadLyricsText(dir / "none.txt").Error, "Text file could not be found.");
}

TEST(LyricsText, TheWholeTextArrivesWhateverItsBytes) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string bytes;
    qv::TLines lines;
  };
  // The NUL becomes U+FFFD (EF BF BD), and the lone E9, which is no valid UTF-8, is read as
  // Windows-1252 é (C3 A9).
  const Case cases[] = {
      {"a NUL byte inside a line", "la\0la\r\nsecond"s, {"la\xEF\xBF\xBDla", "second"}},
      {"a byte-order mark before Windows-1252", "\xEF\xBB\xBF" "caf\xE9"s, {"caf\xC3\xA9"}},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" "caf\xC3\xA9"s, {"caf\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    qvtest::TempDir dir;
    qvtest::WriteFile(dir / "song.txt", c.bytes);
    const qv::TLyricsTextRead read = qv::ReadLyricsText(dir / "song.txt");
    ASSERT_TRUE(read.Lines) << c.name << ": " << read.Error;
    EXPECT_EQ(*read.Lines, c.lines) << c.name;
  }
}

}  // namespace
