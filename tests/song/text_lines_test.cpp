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

TEST(TextLines, DecodesEveryEncodingTheFilesComeIn) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"plain UTF-8", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"UTF-8 with BOM", "\xEF\xBB\xBFx", "x"},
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
  qvtest::WriteFile(dir / "u16.txt", "\xFF\xFE" "1\0\r\0\n\0\r\0\n\0" "2\0\r\0\n\0"s);
  const auto lines = ReadLines(dir / "u16.txt");
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines, (TLines{"1", "", "2"}));
}
