// A lyric timing run from the main window: the division window, the guide, the timing keys
// against a fake player position, the run's end at Stop and the highlighting of the next Play.
#include <unistd.h>

#include <QComboBox>
#include <QSlider>
#include <QTest>

#include "app/ui/sync_host.h"
#include "lyrics/lyrics_file.h"
#include "lyrics_fixture.h"
#include "missing_resource.h"
#include "permissions_bind.h"
#include "platform/steady_clock_ns.h"

using namespace qv;

namespace {

// This is only the upper limit of each wait: the polls return as soon as their condition holds, so
// a passing test does not spend it.
constexpr int kLong = 15000;  // ms
// Cleaning drops the "2" and the lone "-", which leaves six entries: "Hello, ", "world! ", "/We ",
// "are ", "and " and "more. ".
const QString kSong = "Hello, world!\nWe are 2 - and more.";

}  // namespace

// Each test builds its own fixture, calls the button handlers directly and reads the outcome from
// the memo, the recorded messages, the application flags and the timing file on disk.
class LyricRunTest : public QObject {
  Q_OBJECT

  // Starts a run: divide runs inside the division window before its Continue.
  static bool StartRun(qvtest::LyricsFixture& f, int mode, std::function<void(TFormAddToA&)> divide = {}) {
    TFormAddToA* addToA = f.form->Lyrics().FormAddToA;
    // Both polls must be armed before the click below, because the division window is modal and
    // SpBtnAddToAClick does not return while it is open. The lambda outlives this statement, so it
    // holds mode and divide by value.
    qvtest::LyricsFixture::WhenShown(addToA, [addToA, mode, divide] {
      if (divide) divide(*addToA);
      addToA->ComboBoxAdd->setCurrentIndex(mode);
      addToA->findChild<QToolButton*>("SpBtnContinue")->click();
    });
    TFormGuide* guide = f.form->Lyrics().FormGuide;
    qvtest::LyricsFixture::WhenShown(guide,
                                     [guide] { guide->findChild<QToolButton*>("SpBtnContinue")->click(); });
    f.form->Lyrics().SpBtnAddToAClick();
    // AddProgress marks a run that is under way. A run that never gets there yields false after
    // kLong, so the caller's QVERIFY reports it instead of timing keys into nothing.
    if (!QTest::qWaitFor([&] { return f.form->App.AddProgress; }, kLong)) return false;
    (void)QTest::qWaitForWindowActive(f.form.get());  // the keys go to the main window again
    return true;
  }

  static void SetMemo(qvtest::LyricsFixture& f, const QString& text) {
    f.Memo()->setPlainText(text);
    // The text has to count as an unsaved edit, since the tests of failed runs expect to find this
    // flag set again afterwards.
    f.Memo()->document()->setModified(true);
  }

 private slots:
  void initTestCase() {
    // A JACK transport leader's client looks for a server of this test's own, which never comes.
    setenv("JACK_DEFAULT_SERVER", ("quintavel-none-" + std::to_string(getpid())).c_str(), 1);
  }

  // A leader outside the program (a MIDI clock, the JACK transport) starts and stops the song:
  // the run times its keys against the audio file as under the program's own Play, and the
  // leader's stop ends it as Stop does.
  void aRunUnderALeaderEndsAtTheLeadersStop() {
    for (const ESyncLeader leader : {ESyncLeader::MidiClock, ESyncLeader::JackTransport}) {
      const char* what = leader == ESyncLeader::MidiClock ? "MIDI clock" : "JACK transport";
      qvtest::LyricsFixture f;
      f.form->Sync().Apply(TSyncSettings{leader, "", false, false});
      TSyncHub& hub = f.form->Sync().Hub();
      SetMemo(f, "la li");
      QVERIFY2(StartRun(f, 0), what);
      // The MIDI clock's start names the moment of its first step on the steady clock, here
      // 5,000,000 ns or 5 ms ahead; the JACK transport's start passes 0.
      hub.LeaderStart(0, leader == ESyncLeader::MidiClock ? SteadyNowNs() + 5'000'000 : 0);
      const std::int64_t at[] = {1000, 2000};
      for (int i = 0; i < 2; ++i) {
        f.player.position = at[i];
        f.Press(i % 2 ? Qt::Key_Return : Qt::Key_Control);
      }
      // Messages from the start of the run are dropped, so the comparison sees only what the
      // leader's stop shows.
      f.dialogs.shown.clear();
      hub.LeaderStop(false);
      QCOMPARE(f.dialogs.shown, (std::vector<std::string>{kLyricsFinished}));
      QVERIFY2(!f.form->App.AddProgress, what);
      // The file is read back against the length the run was timed with, as data whose header
      // names another length is refused.
      const TTimingRead back = ReadTimingFile(f.TimingFile(), f.player.length, false);
      QCOMPARE(int(back.Status), int(ETimingRead::Loaded));
      QCOMPARE(back.Data.Pairs.size(), std::size_t(2));
      for (std::size_t i = 0; i < 2; ++i) QCOMPARE(back.Data.Pairs[i].Position, at[i]);
      f.form->Sync().Apply(TSyncSettings{});
    }
  }

  void wholeRunByKeysThenTheNextPlayHighlights() {
    qvtest::LyricsFixture f;
    SetMemo(f, kSong);
    f.form->Song.RepeatCount = 2;
    // Divide "world! " into "wor" and "ld! " with a Return after "wor".
    QVERIFY(StartRun(f, 0, [](TFormAddToA& w) {
      // The list shows one entry per line, so "world!" starts at offset 8, after "Hello, " and its
      // line break; three more puts the caret at 11, between "wor" and "ld! ".
      QTextCursor c = w.MemoWords->textCursor();
      c.setPosition(w.MemoWords->toPlainText().indexOf("world!") + 3);
      w.MemoWords->setTextCursor(c);
      QTest::keyClick(w.MemoWords, Qt::Key_Return);
    }));
    QCOMPARE(f.Memo()->toPlainText(), QString("Hello, world!\nWe are and more."));
    QVERIFY(f.Memo()->isReadOnly());
    QVERIFY(f.form->TimerMain->isActive());  // the guide's Continue played

    // There is one position for each of the seven entries that the division leaves, and press i
    // must store at[i] with entry i, which the file is checked for further down.
    const std::int64_t at[] = {1000, 2000, 3000, 4000, 5000, 6000, 7000};
    for (int i = 0; i < 7; ++i) {
      f.player.position = at[i];
      // Ctrl and Return alternate; a held key repeats without adding anything.
      f.Press(i % 2 ? Qt::Key_Return : Qt::Key_Control, i == 0 ? 3 : 0);
      // In this mode a press takes the entry just timed out of the memo. Had the three repeats
      // counted, "wor", "ld! " and "/We " would be gone as well.
      if (i == 0) QCOMPARE(f.Memo()->toPlainText(), QString("world!\nWe are and more."));
    }
    f.Press(Qt::Key_Return);  // after the last entry: nothing more
    QVERIFY(f.Memo()->toPlainText().isEmpty());
    f.dialogs.shown.clear();
    f.form->Transport().SpBtnStopClick();
    QCOMPARE(f.dialogs.shown, (std::vector<std::string>{kLyricsFinished}));
    QCOMPARE(f.form->Song.RepeatCount, 2);  // the run's endless repeat is taken back
    QVERIFY(f.form->App.Transport.PlayAKar);
    QVERIFY(!f.form->App.AddProgress);
    QCOMPARE(f.Memo()->toPlainText(), QString("Hello, world!\nWe are and more."));

    const TTimingRead back = ReadTimingFile(f.TimingFile(), f.player.length, false);
    QCOMPARE(int(back.Status), int(ETimingRead::Loaded));
    // The slash of "/We " marks an entry that begins a new row; it is kept in the file and only
    // becomes a line break on display.
    const std::vector<std::string> entries{"Hello, ", "wor", "ld! ", "/We ", "are ", "and ", "more. "};
    QCOMPARE(back.Data.Pairs.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      QCOMPARE(back.Data.Pairs[i].Text, entries[i]);
      QCOMPARE(back.Data.Pairs[i].Position, at[i]);
    }
    // The header counts the rows of the cleaned text, not its words, and repeats the player's
    // length in frames.
    QCOMPARE(back.Data.Header.TxtCount, std::string("2"));
    QCOMPARE(back.Data.Header.SampCount, std::string("882000"));

    // The next Play lights each entry once the position has passed the position it was timed at.
    f.player.position = 0;
    f.form->Transport().SpBtnPlayClick();
    QVERIFY(f.Lyrics().TimerAKar->isActive());
    // An entry's last blank and its leading slash can stand for the two halves of a CR LF between
    // rows. "ld! " ends on the CR, which the display drops, so only "ld!" is selected, while the
    // slash of "/We " is the LF and is selected as a line break. The blank of "more. " lies past
    // the end of the text.
    const QString shown[] = {"Hello, ", "wor", "ld!", "\nWe ", "are ", "and ", "more."};
    for (int i = 0; i < 7; ++i) {
      f.player.position = at[i];
      // The wait gives the highlighter's timer a chance to run, so lighting an entry too early
      // would be noticed. For i = 1 the count is still 1 at position 2000, and "wor" lights at
      // 2001.
      QTest::qWait(20);
      QCOMPARE(int(f.Lyrics().Karaoke.Shown()), i);  // not yet: the position has not passed it
      f.player.position = at[i] + 1;
      QTRY_COMPARE_WITH_TIMEOUT(f.Selected(), shown[i], kLong);
    }
    f.form->Transport().SpBtnStopClick();
    QVERIFY(!f.Lyrics().TimerAKar->isActive());
    QVERIFY(f.Selected().isEmpty());

    // Stop starts the data again from its first pair; Pause holds the highlight where it is.
    f.player.position = 0;
    f.form->Transport().SpBtnPlayClick();
    // The position jumps straight to 2001, past the times of the first two entries, so the
    // highlighter has to catch up and end on the second, "wor".
    f.player.position = at[1] + 1;
    QTRY_COMPARE_WITH_TIMEOUT(f.Selected(), shown[1], kLong);
    f.form->Transport().SpBtnPauseClick();
    QVERIFY(!f.Lyrics().TimerAKar->isActive());
    f.form->Transport().SpBtnPlayClick();
    QVERIFY(f.Lyrics().TimerAKar->isActive());
    f.player.position = at[2] + 1;
    QTRY_COMPARE_WITH_TIMEOUT(f.Selected(), shown[2], kLong);
  }

  void aRunNeedsWordsAndAnOpenedAudioFile() {
    qvtest::LyricsFixture f;
    // The second text is not empty, but cleaning removes its digit, dashes and blanks and leaves
    // no word, so it is refused just like an empty memo.
    const struct {
      const char* text;
      bool audio;
      const char* message;
    } cases[] = {{"", true, "No lyrics opened"},
                 {" \n- 5 -\n", true, "No lyrics opened"},
                 {"la la", false, "No audio file opened"}};
    for (const auto& c : cases) {
      f.Memo()->setPlainText(c.text);
      // The fake player counts as open only while it has a name, so an empty name makes the case
      // without audio.
      f.player.name = c.audio ? (f.dir / "take.wav").string() : std::string();
      f.dialogs.shown.clear();
      f.form->Lyrics().SpBtnAddToAClick();
      QCOMPARE(f.dialogs.shown, (std::vector<std::string>{c.message}));
      // A refusal must leave the memo as typed: even the digits and dashes that cleaning would
      // drop are still there.
      QCOMPARE(f.Memo()->toPlainText(), QString(c.text));
      QVERIFY(!f.form->Lyrics().FormAddToA->isVisible());
    }
  }

  void modeRowsHighlightsTheRowBeingSung() {
    qvtest::LyricsFixture f;
    SetMemo(f, "first row\nsecond row");
    QVERIFY(StartRun(f, 2));
    f.player.position = 10;
    f.Press(Qt::Key_Return);
    QCOMPARE(f.Memo()->toPlainText(), QString("first row\nsecond row"));
    // In mode 2 an entry is a whole row, and the row being sung stays in the memo, highlighted,
    // until the next press removes it. The first row's selection includes its line break; the last
    // row has none to include.
    QCOMPARE(f.Selected(), QString("first row\n"));
    f.player.position = 20;
    f.Press(Qt::Key_Control);
    QCOMPARE(f.Memo()->toPlainText(), QString("second row"));
    QCOMPARE(f.Selected(), QString("second row"));
    f.form->Transport().SpBtnStopClick();
    QVERIFY(f.form->App.Transport.PlayAKar);
    const TTimingRead back = ReadTimingFile(f.TimingFile(), f.player.length, false);
    // A row entry ends in two blanks, which stand for the whole CR LF, where a word entry ends in
    // one.
    QCOMPARE(back.Data.Pairs.back().Text, std::string("second row  "));
    QCOMPARE(back.Data.Header.AddIndex, std::string("2"));
  }

  // Every way a run fails leaves the lyrics byte for byte as they were, and writes nothing.
  void refusedRunsRestoreTheLyrics() {
    // Cleaning would change this text in several ways: outer and double blanks, a digit, a lone
    // dash and an empty row. A restore from the cleaned text would therefore fail the comparison.
    const QString original = "  ¡Olé!  2 - la\n\nsecond   line  ";
    struct Case {
      const char* what;
      std::function<void(qvtest::LyricsFixture&)> end;
      const char* message;
    };
    const Case cases[] = {
        {"stop in the middle", [](qvtest::LyricsFixture& f) { f.form->Transport().SpBtnStopClick(); }, kLyricsInvalid},
        {"every word at one position (the audio never moved)",
         [](qvtest::LyricsFixture& f) {
           while (!f.Lyrics().Run.Complete()) f.Press(Qt::Key_Control);
           // Nothing moves the fake player, so every entry now carries position 0. The run is
           // complete, yet Stop must still refuse it.
           f.form->Transport().SpBtnStopClick();
         },
         kLyricsInvalid},
        {"the file's end in the middle",
         [](qvtest::LyricsFixture& f) {
           // This ending reaches the run through the event loop, so it needs a wait; the other
           // endings are over when their call returns. A failing QVERIFY here leaves only the
           // lambda, and the AddProgress check after the call then fails the test.
           f.form->Lyrics().LyricsAudioEnded();
           QVERIFY(QTest::qWaitFor([&] { return !f.form->App.AddProgress; }, kLong));
         },
         kLyricsInvalid},
        {"remove during the timing", [](qvtest::LyricsFixture& f) { f.form->Lyrics().SpBtnRemoveATxtClick(); },
         nullptr},
        {"closing the audio file", [](qvtest::LyricsFixture& f) { f.form->Lyrics().LyricsAudioClosed(); },
         "Adding canceled"},
    };
    for (const Case& c : cases) {
      qvtest::LyricsFixture f;
      SetMemo(f, original);
      f.form->Song.RepeatCount = 3;
      QVERIFY(StartRun(f, 1));
      QCOMPARE(f.form->Song.RepeatCount, 0);  // the run repeats the song endlessly
      // One of the four words is timed first, so that each ending meets a run that already holds a
      // pair and could write something.
      f.Press(Qt::Key_Control);
      f.dialogs.shown.clear();
      c.end(f);
      QVERIFY2(!f.form->App.AddProgress, c.what);
      QVERIFY2(f.form->Song.RepeatCount == 3, c.what);  // and gives the song its own repeat back
      QCOMPARE(f.Memo()->toPlainText(), original);
      QVERIFY2(f.Memo()->document()->isModified(), c.what);
      QVERIFY2(!f.Memo()->isReadOnly(), c.what);
      QVERIFY2(!std::filesystem::exists(f.TimingFile()), c.what);
      // A null message stands for no dialog at all: removing during the timing neither asks nor
      // reports, unlike removing loaded data.
      if (c.message)
        QCOMPARE(f.dialogs.shown, (std::vector<std::string>{c.message}));
      else
        QVERIFY(f.dialogs.shown.empty());
    }
  }

  // A timing file that cannot be written: a read-only folder, or a folder in the file's place
  // (which even a user who may write anywhere cannot replace).
  void aRunThatCannotBeWrittenFailsAndKeepsTheLyrics() {
    for (const bool readOnly : {true, false}) {
      qvtest::LyricsFixture f;
      const auto folder = f.dir / "songs";
      std::filesystem::create_directory(folder);
      // The audio name has to point into the folder before TimingFile() is used below, because the
      // timing file's path is derived from that name.
      f.OpenAudio("songs/take.ogg");
      if (readOnly)
        std::filesystem::permissions(folder,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      else
        std::filesystem::create_directory(f.TimingFile());
      {
        // The guard must stay alive until Stop has tried to write, which is why the run sits in a
        // block of its own; the folder's rights are put back after it.
        const qvtest::TPermissionsBind bind;  // root too
        if (readOnly && qvtest::CanWriteIn(folder)) {
          // The skip leaves the test at once and the line after the block is not reached, so the
          // rights are put back here first.
          std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
          QV_QSKIP_MISSING("folder permissions do not bind this user");
        }
        SetMemo(f, "one two");
        QVERIFY(StartRun(f, 1));
        // Both entries get rising positions, which makes the run complete and valid, so the write
        // is the only step left that can fail.
        for (const std::int64_t at : {100, 200}) {
          f.player.position = at;
          f.Press(Qt::Key_Control);
        }
        f.dialogs.shown.clear();
        f.form->Transport().SpBtnStopClick();
      }
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
      QCOMPARE(f.dialogs.shown, (std::vector<std::string>{kLyricsFailed}));
      QCOMPARE(f.Memo()->toPlainText(), QString("one two"));
      QVERIFY(f.Memo()->document()->isModified());
      QVERIFY(!f.form->App.Transport.PlayAKar);
      // The folder that blocks the timing file must survive the failed write; in the read-only
      // case no such folder was made.
      QCOMPARE(std::filesystem::is_directory(f.TimingFile()), !readOnly);
    }
  }

  void theDivisionWindowAllowsOnlyBreaksInsideEntries() {
    qvtest::LyricsFixture f;
    SetMemo(f, "banana split");
    std::vector<std::string> seen;
    std::string afterUndo;
    // The results are copied out and compared after StartRun, because a failing check inside this
    // lambda would leave only the lambda and let the run go on.
    QVERIFY(StartRun(f, 0, [&](TFormAddToA& w) {
      auto at = [&](int pos) {
        QTextCursor c = w.MemoWords->textCursor();
        c.setPosition(pos);
        w.MemoWords->setTextCursor(c);
      };
      // Only its keys edit the list: no menu, drop or middle click to paste with.
      QCOMPARE(w.MemoWords->contextMenuPolicy(), Qt::NoContextMenu);
      QVERIFY(!w.MemoWords->acceptDrops());
      at(2);
      QTest::keyClick(w.MemoWords, Qt::Key_Return);  // ba / nana : accepted
      // The caret now stands behind the last blank of "split ", where a break would split off
      // nothing and a Backspace would remove a character of the entry.
      at(w.MemoWords->toPlainText().size());
      QTest::keyClick(w.MemoWords, Qt::Key_Return);  // an empty last entry
      QTest::keyClick(w.MemoWords, Qt::Key_X);       // a letter
      QTest::keyClick(w.MemoWords, Qt::Key_Backspace);
      QTest::keyClick(w.MemoWords, Qt::Key_Left);  // caret only, no message
      seen = f.dialogs.shown;
      // A single undo must rejoin "ba" and "nana ", which shows that the refused edits in between
      // left no undo step of their own.
      w.findChild<QAction*>("MenuUndo")->trigger();  // takes the division back
      afterUndo = w.MemoWords->toPlainText().toStdString();
      at(2);
      QTest::keyClick(w.MemoWords, Qt::Key_Return);
    }));
    // The three messages belong to the Return at the end, the X and the Backspace; the accepted
    // division and the caret key add none.
    QCOMPARE(seen, (std::vector<std::string>(3, kOnlyDivision)));
    QCOMPARE(afterUndo, std::string("banana \nsplit "));
    QCOMPARE(f.Lyrics().Run.WordList, (TLines{"ba", "nana ", "split "}));
    // The fields are one row, three entries, the list's length, the audio length and the mode. The
    // entries have 2 + 5 + 6 = 13 characters, and two more for each entry's line break make 19.
    QCOMPARE(f.Lyrics().Run.Header(), std::string("1/3/19/882000/0/"));
  }

  void damagedTimingFilesAreDroppedAtOpenAndKept() {
    // The refused files have a position without its text, a single pair where two are needed, a
    // length of 44100 against the player's 882000, or an unknown first line. The older first line
    // is still accepted.
    const struct {
      const char* what;
      const char* text;
      bool loads;
    } cases[] = {
        {"valid", "Audio lyrics data file\r\n1/2/8/882000/1/\r\nla la\r\n5\r\nla \r\n9\r\nla \r\n", true},
        {"older magic",
         "Brannock audio lyrics data file\r\n1/2/8/882000/1/\r\nla la\r\n5\r\nla \r\n9\r\nla \r\n", true},
        {"odd pair lines", "Audio lyrics data file\r\n1/2/8/882000/1/\r\nla la\r\n5\r\nla \r\n9\r\n", false},
        {"one pair", "Audio lyrics data file\r\n1/2/8/882000/1/\r\nla la\r\n5\r\nla \r\n", false},
        {"other length", "Audio lyrics data file\r\n1/2/8/44100/1/\r\nla la\r\n5\r\nla \r\n9\r\nla \r\n",
         false},
        {"wrong magic", "Lyrics\r\n1/2/8/882000/1/\r\nla la\r\n5\r\nla \r\n9\r\nla \r\n", false},
    };
    for (const auto& c : cases) {
      qvtest::LyricsFixture f;
      qvtest::WriteFile(f.TimingFile(), c.text);
      f.form->Lyrics().LoadTimingFor(f.player.name);
      QVERIFY2(f.form->App.Transport.PlayAKar == c.loads, c.what);
      QVERIFY2(f.dialogs.shown.empty(), c.what);
      // Loading must not touch the file, whether it is accepted or refused, so the bytes have to
      // be the same as before.
      QCOMPARE(qvtest::ReadFile(f.TimingFile()), std::string(c.text));
      if (c.loads) {
        QCOMPARE(f.Memo()->toPlainText(), QString("la la"));
        QVERIFY(f.Memo()->isReadOnly());
      }
    }
  }

  void dataTheHighlighterCannotUseStopsItOnce() {
    qvtest::LyricsFixture f;
    qvtest::WriteFile(f.TimingFile(),
                      "Audio lyrics data file\r\n1/2/8/882000/1/\r\nla la\r\n5\r\nla \r\n9\r\nla \r\n");
    f.form->Lyrics().LoadTimingFor(f.player.name);
    QVERIFY(f.form->App.Transport.PlayAKar);
    f.form->Transport().SpBtnPlayClick();
    QVERIFY(f.Lyrics().TimerAKar->isActive());
    // The pairs vanish while the timer is running, so it is a later tick that finds nothing to
    // show and turns the highlighting off.
    f.Lyrics().Karaoke.Clear();  // what no reader lets through
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->App.Transport.PlayAKar, kLong);
    // If the timer were still running, further ticks would fall into this wait and repeat the
    // message, and the comparison below allows just one.
    QTest::qWait(30);
    QCOMPARE(f.dialogs.shown, (std::vector<std::string>{kLyricsInvalid}));
    QVERIFY(!f.Lyrics().TimerAKar->isActive());
    QVERIFY(!f.Memo()->isReadOnly());
    QVERIFY(std::filesystem::exists(f.TimingFile()));
  }

  void removingLoadedDataAsksFirst() {
    qvtest::LyricsFixture f;
    qvtest::WriteFile(f.TimingFile(),
                      "Audio lyrics data file\r\n1/2/8/882000/1/\r\nla la\r\n5\r\nla \r\n9\r\nla \r\n");
    f.form->Lyrics().LoadTimingFor(f.player.name);
    // The answers are used up in order: the first click meets No and must change nothing, the
    // second meets Yes and removes both the text and the file.
    f.dialogs.answers = {TDlgAnswer::No, TDlgAnswer::Yes};
    f.form->Lyrics().SpBtnRemoveATxtClick();
    QVERIFY(f.form->App.Transport.PlayAKar);
    QCOMPARE(f.dialogs.shown.back(),
             std::string("Do you want to permanently remove all lyrics from \"take.wav\"?"));
    f.form->Lyrics().SpBtnRemoveATxtClick();
    QVERIFY(!f.form->App.Transport.PlayAKar);
    QVERIFY(f.Memo()->toPlainText().isEmpty());
    QVERIFY(!std::filesystem::exists(f.TimingFile()));
    f.dialogs.shown.clear();
    // With nothing loaded any more there is no question to answer, only the notice, so the two
    // scripted answers are enough for three clicks.
    f.form->Lyrics().SpBtnRemoveATxtClick();
    QCOMPARE(f.dialogs.shown, (std::vector<std::string>{"No lyrics added"}));
  }
};

QTEST_MAIN(LyricRunTest)
#include "lyric_run_uitest.moc"
