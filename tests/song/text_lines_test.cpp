#include "song/text_lines.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

using namespace qv;

TEST(TextLines, SplitsEveryLineBreakKindAndFinalBreakAddsNoLine) {
  struct Case { std::string text; TLines lines; };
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
  EXPECT_FALSE(WriteLinesAtomic(dir / "missing-folder" / "p.txt", {"x"}));
  EXPECT_EQ(qvtest::ReadFile(dir / "p.txt"), "old\r\n");
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

TEST(TextLines, ParseIntAcceptsOnlyPlainDecimal) {
  EXPECT_EQ(ParseInt("-126"), -126);
  EXPECT_EQ(ParseInt("8388608"), 8388608);
  for (const char* bad : {"", " 1", "1 ", "1.5", "x", "99999999999"}) EXPECT_FALSE(ParseInt(bad)) << bad;
}
