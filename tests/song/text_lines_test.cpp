/*
 * Checks how text files become lines and lines become files. Reading goes from bytes through
 * decoding to splitting, and is tested both in its single steps and through ReadLines, with its
 * size bound and its reasons for failure. Writing is tested for what it leaves on disk: the new
 * content in full or the old file untouched, with no temporary file of its own. The tests share no
 * state, and those that touch the disk work in a fresh temporary folder.
 */
#include "song/text_lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "song/regular_file.h"
#include "special_files.h"
#include "temp_dir.h"

using namespace qv;

TEST(TextLines, SplitsEveryLineBreakKindAndFinalBreakAddsNoLine) {
  struct Case { std::string text; TLines lines; };
  // "\r\n" counts as one break, so two in a row give one empty line between "a" and "b". Empty
  // text gives no lines at all, not one empty line.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\xEF\xBB\xBFx\r\n", {"x"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(TextLines, ReadsWindows1252WhereNotUtf8) {
  qvtest::TempDir dir;
  // A lone E9 before "\r" is not valid UTF-8, so the bytes are taken as Windows-1252: E9 becomes é
  // (C3 A9) and 80 the euro sign (E2 82 AC).
  qvtest::WriteFile(dir / "f.txt", "caf\xE9\r\n\x80\r\n");
  auto lines = ReadLines(dir / "f.txt");
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[0], "caf\xC3\xA9");
  EXPECT_EQ((*lines)[1], "\xE2\x82\xAC");
}

TEST(TextLines, AtomicWriteUsesCrLfAndRefusesBadPaths) {
  qvtest::TempDir dir;
  ASSERT_TRUE(WriteLinesAtomic(dir / "p.txt", {"one", "", "three"}));
  EXPECT_EQ(qvtest::ReadFile(dir / "p.txt"), "one\r\n\r\nthree\r\n");
  EXPECT_FALSE(WriteLinesAtomic(dir / "bad\nname", {"x"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "bad\nname"));
}

TEST(TextLines, FailedWriteLeavesOldFileWhole) {
  qvtest::TempDir dir;
  ASSERT_TRUE(WriteLinesAtomic(dir / "p.txt", {"old"}));
  // A line that holds a line break cannot be written as one line: refused, old file kept.
  EXPECT_FALSE(WriteLinesAtomic(dir / "p.txt", {"new\r\nline"}));
  // The missing folder is not created for the caller; the write fails.
  EXPECT_FALSE(WriteLinesAtomic(dir / "missing-folder" / "p.txt", {"x"}));
  EXPECT_EQ(qvtest::ReadFile(dir / "p.txt"), "old\r\n");
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

TEST(TextLines, ParseIntAcceptsOnlyPlainDecimal) {
  EXPECT_EQ(ParseInt("-126"), -126);
  EXPECT_EQ(ParseInt("8388608"), 8388608);
  // Spaces are not trimmed, and 99999999999 is a plain decimal that does not fit an int.
  for (const char* bad : {"", " 1", "1 ", "1.5", "x", "99999999999"}) EXPECT_FALSE(ParseInt(bad)) << bad;
}

TEST(TextLines, DecodesEveryEncodingTheFilesComeIn) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes, at which a plain C string would end. Literals are split
  // after an escape because a following "a" or "c" would be read as another hex digit. In the
  // surrogate pair, 3D D8 00 DE is D83D DE00 in little endian, which is U+1F600. A half pair or a
  // left-over byte becomes U+FFFD (EF BF BD), and the text after the half pair is still decoded.
  const Case cases[] = {
      {"plain UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"UTF-8 with BOM", "\xEF\xBB\xBFx", "x"},
      {"BOM before bytes that are not UTF-8", "\xEF\xBB\xBF" "caf\xE9", "caf\xC3\xA9"},
      {"UTF-16 LE", "\xFF\xFE" "a\0\xE9\0\r\0\n\0"s, "a\xC3\xA9\r\n"},
      {"UTF-16 BE", "\xFE\xFF" "\0a\x20\xAC"s, "a\xE2\x82\xAC"},
      {"UTF-16 LE surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"UTF-16 lone surrogate", "\xFF\xFE\x3D\xD8" "a\0"s, "\xEF\xBF\xBD" "a"},
      {"UTF-16 odd last byte", "\xFF\xFE" "a\0b"s, "a\xEF\xBF\xBD"},
      {"Windows-1252", "\x80\xE9", "\xE2\x82\xAC\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.text) << c.name;
}

TEST(TextLines, ReadsUtf16ProjectLinesWithTheirLineBreaks) {
  qvtest::TempDir dir;
  using namespace std::string_literals;
  // Each break takes four bytes here, 0D 00 0A 00, so splitting has to follow decoding; the empty
  // middle line must survive.
  qvtest::WriteFile(dir / "u16.txt", "\xFF\xFE" "1\0\r\0\n\0\r\0\n\0" "2\0\r\0\n\0"s);
  const auto lines = ReadLines(dir / "u16.txt");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (TLines{"1", "", "2"}));
}

TEST(TextLines, SpecialFilesAreRefusedOrReadNeverWaitedOn) {
  using qvtest::ESpecialFile;
  struct Expect {
    ESpecialFile kind;
    const char* reason;  // empty: read
  };
  const Expect table[] = {
      {ESpecialFile::Fifo, kNotRegularFileReason},
      {ESpecialFile::Directory, kNotRegularFileReason},
      {ESpecialFile::SymlinkLoop, "Too many levels of symbolic links"},
      {ESpecialFile::Empty, ""},
      {ESpecialFile::Huge, kFileTooLargeReason},
      {ESpecialFile::Binary, ""},
  };
  for (const auto& row : table) {
    // The kind's number is used as its index in SpecialFiles.
    const char* name = qvtest::SpecialFiles()[static_cast<int>(row.kind)].Name;
    qvtest::TempDir dir;
    qvtest::MakeSpecialFile(row.kind, dir / "f.txt");
    std::optional<TLines> lines;
    TReadFailure failure;
    // A blocking open of a FIFO without a writer would wait forever, hence the watchdog around the
    // read.
    qvtest::WithWatchdog(std::string("reading a text file: ") + name,
                         [&] { lines = ReadLines(dir / "f.txt", &failure); });
    EXPECT_EQ(failure.Reason, row.reason) << name;
    EXPECT_EQ(lines.has_value(), std::string(row.reason).empty()) << name;
  }
}

TEST(TextLines, SizeBoundIsInclusive) {
  qvtest::TempDir dir;
  qvtest::WriteFile(dir / "f.txt", "abc\r\n");
  TReadFailure failure;
  // The bound counts the file's bytes, line break included: "abc" and "\r\n" make 5, so 5 passes
  // and 4 does not.
  EXPECT_EQ(ReadLines(dir / "f.txt", &failure, 5), (TLines{"abc"}));
  EXPECT_FALSE(ReadLines(dir / "f.txt", &failure, 4));
  EXPECT_EQ(failure.Reason, kFileTooLargeReason);
}

TEST(TextLines, FailedWriteTellsItsOwnReason) {
  qvtest::TempDir dir;
  struct Case {
    std::filesystem::path file;
    TLines lines;
    std::string reason;
  };
  const Case cases[] = {
      {dir / "bad\rname", {"x"}, "The file name is not valid"},
      {dir / "p.txt", {"a\nb"}, "A line holds a line break"},
      {dir / "missing" / "p.txt", {"x"}, "No such file or directory"},
  };
  for (const auto& c : cases) {
    errno = EAGAIN;  // a stale errno must not leak into the reason
    std::string reason;
    EXPECT_FALSE(WriteLinesAtomic(c.file, c.lines, &reason)) << c.file;
    EXPECT_EQ(reason, c.reason) << c.file;
  }
}

TEST(TextLines, SaveRemovesOnlyTheTemporaryFilesOfKilledSavesOfThatFile) {
  qvtest::TempDir dir;
  const char* stale = ".p.txt.Ab3xY9";
  // Each name misses the pattern of ".p.txt." and six letters or digits in one way: four
  // characters, another file's name, no leading dot, a hyphen, an underscore.
  const char* foreign[] = {".p.txt.Ab3x", ".q.txt.Ab3xY9", "p.txt.Ab3xY9", ".p.txt.Ab-xY9", ".p.txt.in_use"};
  qvtest::WriteFile(dir / stale, "half a save");
  for (const char* name : foreign) qvtest::WriteFile(dir / name, "someone else's");
  // A save still running elsewhere holds a lock on its temporary file.
  qvtest::WriteFile(dir / ".p.txt.Run123", "running");
  const int running = ::open((dir / ".p.txt.Run123").c_str(), O_RDONLY);
  // flock belongs to the open file, not to the process, so this lock also stands in the way of the
  // save below, although both run in one process. The descriptor has to stay open until that save
  // is over.
  ASSERT_EQ(::flock(running, LOCK_EX), 0);
  ASSERT_TRUE(WriteLinesAtomic(dir / "p.txt", {"new"}));
  EXPECT_FALSE(std::filesystem::exists(dir / stale));
  for (const char* name : foreign) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::exists(dir / ".p.txt.Run123"));
  ::close(running);
  EXPECT_EQ(qvtest::ReadFile(dir / "p.txt"), "new\r\n");
}

namespace {

// A library's reason stands in our sentence without its own full stop.
TEST(TextLines, ReasonsInParenthesesLoseTheirOwnFullStop) {
  const std::pair<const char*, const char*> cases[] = {
      {"Format not recognised.", "(Format not recognised)"},
      {"Not a regular file", "(Not a regular file)"},
      {"", "()"},
  };
  for (auto [reason, shown] : cases) EXPECT_EQ(qv::InParentheses(reason), shown) << reason;
}

}  // namespace
