/*
 * Checks the text file that stores lyric timings: its name, its header, the rules for refusing it,
 * and the way a finished run is written and read back. A run goes through Start, Continue,
 * BeginTiming and one AddSyllable per entry before FinishRun writes it and returns what was read
 * from the file. The refusal tests also look at the disk, since a run that is turned down must
 * leave an older file as it was.
 */
#include "lyrics/lyrics_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lyrics/lyric_run.h"
#include "missing_resource.h"
#include "permissions_bind.h"
#include "temp_dir.h"

using namespace qv;

namespace {

// The sample count passed to the reader. It has to equal the fourth header field in ValidLines, or
// that file would be refused as WrongLength.
constexpr std::int64_t kLength = 882000;

TLines ValidLines() {
  return {kLyricsMagic, "2/3/30/882000/1/", "one two", "three", "100", "one ", "200", "two ",
          "300",        "/three "};
}

}  // namespace

TEST(LyricsFile, NameRule) {
  // The extension is lower-cased and joined to the name with an underscore. Only the last dot
  // counts, so dots in a folder or earlier in the name stay.
  const std::pair<const char*, const char*> cases[] = {
      {"/m/Song.MP3", "/m/Song_mp3.skar"},         {"take1.wave", "take1_wave.skar"},
      {"/d/a.b/song.ogg", "/d/a.b/song_ogg.skar"}, {"/x/My.Song.Wav", "/x/My.Song_wav.skar"},
      {"rel/TAKE.WMA", "rel/TAKE_wma.skar"},
  };
  for (auto [audio, timing] : cases) EXPECT_EQ(AKarFile(audio).string(), timing) << audio;
}

TEST(LyricsFile, GetNumsSplitsTheHeader) {
  TLyricsHeader h;
  EXPECT_EQ(GetNums("12/40/233/500/1/", "/", 20, h), "");
  EXPECT_EQ(h.TxtCount, "12");
  EXPECT_EQ(h.WCount, "40");
  EXPECT_EQ(h.TotCount, "233");
  EXPECT_EQ(h.SampCount, "500");
  EXPECT_EQ(h.AddIndex, "1");
  TLyricsHeader two;
  // The number limits how many fields are read, and the result is the field at that place: the
  // second one here, 40. Above, 20 goes past the five fields and gives an empty string.
  EXPECT_EQ(GetNums("12/40/233/500/1/", "/", 2, two), "40");
  EXPECT_EQ(two.TxtCount, "12");
  EXPECT_EQ(two.SampCount, "0");  // a field not reached keeps its value
  TLyricsHeader shortOne;
  GetNums("2/6/40/", "/", 7, shortOne);
  EXPECT_EQ(shortOne.SampCount, "0");
  EXPECT_EQ(HeaderLine(3, 12, 70, 882000, 0), "3/12/70/882000/0/");
}

TEST(LyricsFile, ReadingRulesTable) {
  struct Case {
    const char* what;
    TLines lines;
    bool oldMagic;
    ETimingRead status;
  };
  // Each case starts from a valid file and makes one change, so the status can be traced to that
  // change.
  auto with = [](auto change) {
    TLines l = ValidLines();
    change(l);
    return l;
  };
  // A missing sample count keeps its default of 0 and so counts as another length. A text count of
  // 9 would need 2 + 9 lines where there are 10. Cutting to 6 lines leaves one pair, which is too
  // few, while 8 lines leave two pairs and load although the header still says 3: that number is
  // not held against the pairs.
  const Case cases[] = {
      {"valid", ValidLines(), false, ETimingRead::Loaded},
      {"older magic at open", with([](TLines& l) { l[0] = kLyricsMagicOld; }), true, ETimingRead::Loaded},
      {"older magic at read-back", with([](TLines& l) { l[0] = kLyricsMagicOld; }), false,
       ETimingRead::BadMagic},
      {"wrong magic", with([](TLines& l) { l[0] = "audio lyrics data file"; }), true, ETimingRead::BadMagic},
      {"empty", {}, true, ETimingRead::BadMagic},
      {"only magic and two", {kLyricsMagic, "2/3/30/882000/1/", "x"}, true, ETimingRead::TooShort},
      {"no sample count", with([](TLines& l) { l[1] = "2/6/40/"; }), true, ETimingRead::WrongLength},
      {"other length", with([](TLines& l) { l[1] = "2/3/30/882001/1/"; }), true, ETimingRead::WrongLength},
      {"count not a number", with([](TLines& l) { l[1] = "x/3/30/882000/1/"; }), true, ETimingRead::TooShort},
      {"negative count", with([](TLines& l) { l[1] = "-1/3/30/882000/1/"; }), true, ETimingRead::TooShort},
      {"text count too big", with([](TLines& l) { l[1] = "9/3/30/882000/1/"; }), true, ETimingRead::BadPairs},
      {"one pair", with([](TLines& l) { l.resize(6); }), true, ETimingRead::BadPairs},
      {"odd pair lines", with([](TLines& l) { l.pop_back(); }), true, ETimingRead::BadPairs},
      {"position not a number", with([](TLines& l) { l[6] = "2OO"; }), true, ETimingRead::BadPairs},
      {"two pairs", with([](TLines& l) { l.resize(8); }), true, ETimingRead::Loaded},
  };
  for (const Case& c : cases) {
    const TTimingRead r = ParseTimingLines(c.lines, kLength, c.oldMagic);
    EXPECT_EQ(r.Status, c.status) << c.what;
  }
  const TTimingRead r = ParseTimingLines(ValidLines(), kLength, false);
  ASSERT_EQ(r.Data.Pairs.size(), 3u);
  EXPECT_EQ(r.Data.SongText, (TLines{"one two", "three"}));
  EXPECT_EQ(r.Data.Pairs[2].Position, 300);
  EXPECT_EQ(r.Data.Pairs[2].Text, "/three ");  // blanks kept
}

TEST(LyricsFile, RoundTripOfEachKindOfRun) {
  qvtest::TempDir dir;
  struct Case {
    TLines text;
    ELyricMode mode;
  };
  const Case cases[] = {
      {{"Hello, world!", "We are 2 - and more."}, ELyricMode::Syllables},
      {{"Grüße an naïve Café-Gäste", "señor ¡olé!"}, ELyricMode::Words},
      {{"row one", "row two", "row three"}, ELyricMode::Rows},
  };
  for (const Case& c : cases) {
    TLyricRun run;
    run.Start(c.text, true);
    run.Continue(c.mode, kLength);
    run.BeginTiming();
    // Positions rise with each entry, 5410, then 9820 and so on. They must differ, because a run
    // timed entirely at one position is refused.
    std::int64_t pos = 1000;
    while (!run.Complete()) run.AddSyllable(pos += 4410);
    const auto file = dir / "take_wav.skar";
    const TRunEnd end = FinishRun(run, file, kLength);
    ASSERT_EQ(end.Status, ETimingRead::Loaded) << end.Message;
    EXPECT_STREQ(end.Message, kLyricsFinished);
    // Compared with the cleaned text and not with the input, because the cleaned lines are what
    // the run stores.
    EXPECT_EQ(end.Data.SongText, run.Cleaned());
    ASSERT_EQ(end.Data.Pairs.size(), run.Pairs().size());
    for (std::size_t i = 0; i < run.Pairs().size(); ++i) {
      EXPECT_EQ(end.Data.Pairs[i].Position, run.Pairs()[i].Position);
      EXPECT_EQ(end.Data.Pairs[i].Text, run.Pairs()[i].Text);
    }
    const std::string bytes = qvtest::ReadFile(file);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the file begins with the magic.
    EXPECT_EQ(bytes.rfind(std::string(kLyricsMagic) + "\r\n", 0), 0u);  // no byte-order mark
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // The last header field keeps the run's mode as a number, so the way the text was split can be
    // read back from the file.
    EXPECT_EQ(end.Data.Header.AddIndex, std::to_string(static_cast<int>(c.mode)));
  }
}

TEST(LyricsFile, ReadsLfEndingsAndWindows1252Text) {
  qvtest::TempDir dir;
  const auto file = dir / "a_mp3.skar";
  // The byte E9 is é in Windows-1252. Followed by a space or a line feed it is not valid UTF-8, so
  // the text has to be converted on reading. The header's 500 matches the length passed below.
  qvtest::WriteFile(file,
                    "Audio lyrics data file\n1/2/14/500/1/\ncaf\xe9 ol\xe9\n10\ncaf\xe9 \n20\nol\xe9 \n");
  const TTimingRead r = ReadTimingFile(file, 500, true);
  ASSERT_EQ(r.Status, ETimingRead::Loaded);
  EXPECT_EQ(r.Data.SongText, (TLines{"café olé"}));
  EXPECT_EQ(r.Data.Pairs[1].Text, "olé ");
  EXPECT_EQ(ReadTimingFile(dir / "none_mp3.skar", 500, true).Status, ETimingRead::Missing);
  EXPECT_EQ(ReadTimingFile(dir.path(), 500, true).Status, ETimingRead::Missing);  // a folder
}

TEST(LyricsFile, RunEndRefusals) {
  qvtest::TempDir dir;
  // Presses fall at 100, 200, 300 and so on, so the positions differ and a refusal must come from
  // the number of presses or from the folder.
  auto timed = [](const TLines& text, int presses) {
    TLyricRun run;
    run.Start(text, false);
    run.Continue(ELyricMode::Words, kLength);
    run.BeginTiming();
    for (int i = 0; i < presses; ++i) run.AddSyllable(100 * (i + 1));
    return run;
  };
  const auto file = dir / "s_wav.skar";
  // Stopped one entry early: nothing written.
  TRunEnd early = FinishRun(timed({"a b c"}, 2), file, kLength);
  EXPECT_STREQ(early.Message, kLyricsInvalid);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Every word timed at one position (audio that never played, at 0 or anywhere): an older
  // file stays as it was; words at two positions are a run.
  qvtest::WriteFile(file, "older");
  for (const int at : {0, 44100}) {
    TLyricRun still;
    still.Start({"a b c"}, false);
    still.Continue(ELyricMode::Words, kLength);
    still.BeginTiming();
    while (!still.Complete()) still.AddSyllable(at);
    TRunEnd stuck = FinishRun(still, file, kLength);
    EXPECT_STREQ(stuck.Message, kLyricsInvalid) << at;
    EXPECT_EQ(qvtest::ReadFile(file), "older") << at;
  }
  // One differing position is enough for a run to count as timed.
  EXPECT_FALSE(TimedAtOnePosition({{0, "a "}, {0, "b "}, {1, "c "}}));
  EXPECT_TRUE(TimedAtOnePosition({{7, "a "}, {7, "b "}}));
  // One word gives one pair, which the reading rules refuse: an older file stays as it was.
  qvtest::WriteFile(file, "older");
  TRunEnd single = FinishRun(timed({"word"}, 1), file, kLength);
  EXPECT_STREQ(single.Message, kLyricsInvalid);
  EXPECT_EQ(qvtest::ReadFile(file), "older");
  // A folder that cannot be written.
  const auto locked = dir / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(locked,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  {
    const qvtest::TPermissionsBind bind;  // root too
    // Tries the folder for real instead of looking at the user: if writing still works, the
    // refusal cannot be provoked here, so the permissions are put back and the test is skipped.
    if (qvtest::CanWriteIn(locked)) {
      std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
      QV_SKIP_MISSING("folder permissions do not bind this user");
    }
    // Three presses complete the three words, so the run itself is valid and the failure comes
    // from writing. Hence kLyricsFailed and not kLyricsInvalid.
    TRunEnd refused = FinishRun(timed({"a b c"}, 3), locked / "s_wav.skar", kLength);
    EXPECT_STREQ(refused.Message, kLyricsFailed);
    // The folder kept its execute permission so that a name inside it can still be looked up.
    EXPECT_FALSE(std::filesystem::exists(locked / "s_wav.skar"));
  }
  // Entries of a folder without write permission cannot be deleted, so it is given back before the
  // test ends.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}
