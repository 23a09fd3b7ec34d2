#include "lyrics/lyrics_words.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

std::string Joined(const TLines& lines) {
  std::string out;
  for (const auto& l : lines) out += "[" + l + "]";
  return out;
}

}  // namespace

TEST(LyricsWords, CleaningAndWordListTable) {
  struct Case {
    TLines text;
    TLines memo;   // what the memo shows after the word list is built
    TLines words;  // the word list
  };
  const Case cases[] = {
      {{"Hello, world!", "We are 2 - and more."},
       {"Hello, world!", "We are and more."},
       {"Hello, ", "world! ", "/We ", "are ", "and ", "more. "}},
      {{"   ", "", " ", "-  5 -", "la"}, {"la"}, {"la "}},
      {{"2nd verse"}, {"nd verse"}, {"nd ", "verse "}},
      {{"(oh) yeah  yeah"}, {"oh) yeah yeah"}, {"oh) ", "yeah ", "yeah "}},
      {{"a - . b", "  c"}, {"a b", "c"}, {"a ", "b ", "/c "}},
      {{"¡Olé! £ señor", "naïve café"},
       {"¡Olé! señor", "naïve café"},
       {"¡Olé! ", "señor ", "/naïve ", "café "}},
      {{"don't \"stop\" ^ ~"}, {"don't \"stop\" ^ ~"}, {"don't ", "\"stop\" ", "^ ", "~ "}},
  };
  for (const Case& c : cases) {
    TLines memo = CleanSongText(c.text);
    const TLines words = BuildWordList(memo);
    EXPECT_EQ(Joined(memo), Joined(c.memo)) << Joined(c.text);
    EXPECT_EQ(Joined(words), Joined(c.words)) << Joined(c.text);
  }
}

// The entries cover the text joined by two-character line breaks, without gap or overlap,
// in every mode: that is what lets the highlighter find each entry from the lengths before it.
TEST(LyricsWords, EntriesCoverTheTextExactly) {
  const TLines texts[] = {
      {"Hello, world!", "We are 2 - and more."},
      {"one"},
      {"ünïcödé wörds", "  lead  and trail  ", "x"},
      {"a", "b", "c", "d"},
  };
  for (const TLines& text : texts) {
    TLines memo = CleanSongText(text);
    const TLines words = BuildWordList(memo);
    const std::u32string joined = JoinedText(memo);
    // The last word's blank stands for the CR after the text, the last row's two blanks for
    // a whole line break.
    const std::pair<TLines, int> kinds[] = {{words, 1}, {RowEntries(memo), 2}};
    for (const auto& [entries, past] : kinds) {
      int total = 0;
      for (const auto& e : entries) total += TextLength(e);
      EXPECT_EQ(total, static_cast<int>(joined.size()) + past) << Joined(text);
      EXPECT_EQ(ListTextLength(entries), total + 2 * static_cast<int>(entries.size()));
    }
    // Word by word: each entry's letters stand where the running sum says.
    int at = 0;
    for (const auto& e : words) {
      const std::u32string entry = ToU32(e);
      const std::u32string letters =
          entry.substr(entry[0] == U'/' ? 1 : 0, entry.size() - 1 - (entry[0] == U'/'));
      EXPECT_EQ(joined.substr(at + (entry[0] == U'/' ? 1 : 0), letters.size()), letters) << e;
      at += static_cast<int>(entry.size());
    }
  }
}

TEST(LyricsWords, DivisionOnlyAddsBreaksInsideEntries) {
  const TLines accepted{"banana ", "/long "};
  struct Case {
    TLines edited;
    bool ok;
  };
  const Case cases[] = {
      {{"ba", "na", "na ", "/long "}, true},
      {{"banana ", "/lo", "ng "}, true},
      {{"banana", " ", "/long "}, false},  // a one-blank entry
      {{"banana ", "/long ", ""}, false},  // an empty entry
      {{"banan ", "/long "}, false},       // a letter lost
      {{"banana /long "}, true},           // joining is the Undo's way back, same text
      {{"bananas ", "/long "}, false},     // a letter added
  };
  for (const Case& c : cases) EXPECT_EQ(DivisionAccepted(accepted, c.edited), c.ok) << Joined(c.edited);
}

TEST(LyricsWords, DisplayDropsHalfBreaksAndKeepsWholeOnes) {
  EXPECT_EQ(ForDisplay(U"ab\r\ncd"), U"ab\ncd");
  EXPECT_EQ(ForDisplay(U"\ncd\r"), U"cd");
  EXPECT_EQ(ToU8(ToU32("ü€😀")), "ü€😀");
  EXPECT_EQ(TextLength("ü€😀"), 3);
  EXPECT_EQ(ToU32("a\xff"
                  "b"),
            U"a\uFFFDb");
}
