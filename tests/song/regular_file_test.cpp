#include "song/regular_file.h"

#include <gtest/gtest.h>

#include "song/text_lines.h"
#include "special_files.h"
#include "temp_dir.h"

using namespace qv;

namespace {

// /proc files show a size of 0 when opened and then have text to read: the same as a file that
// grew after it was opened.
TEST(RegularFile, ContentBeyondTheSizeSeenAtOpeningIsReadUpToTheBound) {
  const char* grown = "/proc/self/status";
  std::string data;
  ASSERT_EQ(ReadRegularFile(grown, 1024 * 1024, data).Reason, "");
  EXPECT_NE(data.find("Name:"), std::string::npos);
  const std::size_t size = data.size();
  EXPECT_EQ(ReadRegularFile(grown, 16, data).Reason, kFileTooLargeReason);
  EXPECT_TRUE(data.empty());
  // The bound itself is allowed.
  qvtest::TempDir dir;
  qvtest::WriteFile(dir / "f", std::string(size, 'x'));
  EXPECT_EQ(ReadRegularFile(dir / "f", size, data).Reason, "");
  EXPECT_EQ(data.size(), size);
  EXPECT_EQ(ReadRegularFile(dir / "f", size - 1, data).Reason, kFileTooLargeReason);
}

// Each way a read fails gives its kind, which callers decide by, and the words of its message;
// the text reader passes the same on.
TEST(RegularFile, EveryFailureGivesItsKindWithItsReason) {
  using qvtest::ESpecialFile;
  qvtest::TempDir dir;
  qvtest::MakeSpecialFile(ESpecialFile::Fifo, dir / "fifo");
  qvtest::MakeSpecialFile(ESpecialFile::Directory, dir / "folder");
  qvtest::WriteFile(dir / "five", "abc\r\n");
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::size_t maxBytes;
    EReadFailure kind;
    const char* reason;
  };
  const Case cases[] = {
      {"read", dir / "five", 5, EReadFailure::None, ""},
      {"missing", dir / "none", 5, EReadFailure::System, "No such file or directory"},
      {"directory", dir / "folder", 5, EReadFailure::NotRegularFile, kNotRegularFileReason},
      {"FIFO", dir / "fifo", 5, EReadFailure::NotRegularFile, kNotRegularFileReason},
      {"too large before reading", dir / "five", 4, EReadFailure::TooLarge, kFileTooLargeReason},
      // Its size is 0 when opened; the text comes with the read.
      {"grows past the bound while read", "/proc/self/status", 16, EReadFailure::TooLarge, kFileTooLargeReason},
  };
  for (const Case& c : cases) {
    std::string data;
    TReadFailure failure, passedOn;
    std::optional<TLines> lines;
    qvtest::WithWatchdog(std::string("reading: ") + c.name, [&] {
      failure = ReadRegularFile(c.path, c.maxBytes, data);
      lines = ReadLines(c.path, &passedOn, c.maxBytes);
    });
    EXPECT_EQ(failure.Kind, c.kind) << c.name;
    EXPECT_EQ(failure.Reason, c.reason) << c.name;
    EXPECT_EQ(bool(failure), c.kind != EReadFailure::None) << c.name;
    EXPECT_EQ(data.empty(), bool(failure)) << c.name;
    EXPECT_EQ(passedOn.Kind, c.kind) << c.name;
    EXPECT_EQ(passedOn.Reason, c.reason) << c.name;
    EXPECT_EQ(lines.has_value(), c.kind == EReadFailure::None) << c.name;
  }
}

}  // namespace
