// The lyrics memo as a text editor: open, close and save with their questions, the font, the
// commands that rest while timed lyrics are shown, and the lyrics kept with a project.
#include <QComboBox>
#include <QTest>

#include "lyrics/lyrics_file.h"
#include "lyrics_fixture.h"

using namespace qv;

class LyricsTextTest : public QObject {
  Q_OBJECT

 private slots:
  void openReadsAnyEncodingAndSaveWritesCrLf() {
    qvtest::LyricsFixture f;
    // A lone 0xE9 byte is not valid UTF-8, so the text comes out right only if the loader falls
    // back to a single-byte encoding. The line ends are mixed on purpose: LF after the first line,
    // CR LF after the second.
    qvtest::WriteFile(f.dir / "old.txt", "caf\xe9\nol\xe9\r\n");
    f.dialogs.files = {(f.dir / "old.txt").string()};
    f.form->Lyrics().SpBtnOpenATxtClick();
    // The line end that closes the file gives no empty third line in the memo.
    QCOMPARE(f.Memo()->toPlainText(), QString("café\nolé"));
    QCOMPARE(f.form->App.Files.sTxtFileName, (f.dir / "old.txt").string());
    QVERIFY(!f.Memo()->document()->isModified());

    f.Memo()->appendPlainText("encore");
    f.Memo()->document()->setModified(true);
    // The chosen name ends in .lyr, yet both the file on disk and the remembered name end in .txt:
    // saving replaces the extension.
    f.dialogs.files = {(f.dir / "new.lyr").string()};
    f.form->Lyrics().SaveTextAs();
    // The last line gets its CR LF too, although the memo holds no break after it.
    QCOMPARE(qvtest::ReadFile(f.dir / "new.txt"), std::string("café\r\nolé\r\nencore\r\n"));
    QCOMPARE(f.form->App.Files.sTxtFileName, (f.dir / "new.txt").string());
    QVERIFY(!f.Memo()->document()->isModified());
  }

  // The text dialog starts where the lyrics live: beside the audio file, else the project.
  void openStartsBesideTheAudioFileElseTheProject() {
    qvtest::LyricsFixture f;
    const struct {
      const char *audio, *project, *folder;
    } cases[] = {
        {"songs/take.wav", "projects/a.qvy", "songs"},
        {"", "projects/a.qvy", "projects"},
    };
    for (const auto& c : cases) {
      auto& files = f.form->App.Files;
      files.sOrigFile = *c.audio ? (f.dir / c.audio).string() : "";
      files.sProjName = (f.dir / c.project).string();
      // This folder differs from both expected ones, so a dialog that started at the recording
      // would fail either case.
      files.sRecFileName = (f.dir / "records" / "take.ogg").string();  // never the recording's
      f.dialogs.files = {""};
      f.form->Lyrics().SpBtnOpenATxtClick();
      QCOMPARE(f.dialogs.startFolders.back(), (f.dir / c.folder).string());
    }
  }

  void closeAndOpenAskAboutUnsavedText() {
    qvtest::LyricsFixture f;
    f.Memo()->setPlainText("unsaved");
    // setPlainText leaves the document marked as unmodified, so the flag is set by hand to stand
    // for a user's edit. Without it no question would be due.
    f.Memo()->document()->setModified(true);
    f.dialogs.answers = {TDlgAnswer::Cancel};
    f.form->Lyrics().SpBtnCloseATxtClick();
    // With no file name yet, the question uses a placeholder where the name of the text file would
    // stand.
    QCOMPARE(f.dialogs.shown.back(),
             std::string("Do you want to save the changes to \"Untitled song text\" text file?"));
    QCOMPARE(f.Memo()->toPlainText(), QString("unsaved"));
    QVERIFY(f.form->App.Files.sTxtFileName.empty());

    // Yes leads to Save As; cancelling it loads nothing and keeps the text.
    qvtest::WriteFile(f.dir / "other.txt", "other\r\n");
    // The open dialog takes the first entry and Save As the second, so the file to load is chosen
    // before the old text is saved.
    f.dialogs.files = {(f.dir / "other.txt").string(), ""};
    f.dialogs.answers = {TDlgAnswer::Yes};
    f.form->Lyrics().SpBtnOpenATxtClick();
    QCOMPARE(f.Memo()->toPlainText(), QString("unsaved"));
    // Yes and a name: saved, then the chosen file is loaded.
    f.dialogs.files = {(f.dir / "other.txt").string(), (f.dir / "mine.txt").string()};
    f.dialogs.answers = {TDlgAnswer::Yes};
    f.form->Lyrics().SpBtnOpenATxtClick();
    QCOMPARE(qvtest::ReadFile(f.dir / "mine.txt"), std::string("unsaved\r\n"));
    QCOMPARE(f.Memo()->toPlainText(), QString("other"));

    f.Memo()->setPlainText("changed");
    f.Memo()->document()->setModified(true);
    // No discards the edit: the memo and the name are emptied, while other.txt keeps the content
    // it had on disk.
    f.dialogs.answers = {TDlgAnswer::No};
    f.form->Lyrics().SpBtnCloseATxtClick();
    QVERIFY(f.Memo()->toPlainText().isEmpty());
    QVERIFY(f.form->App.Files.sTxtFileName.empty());
    QCOMPARE(qvtest::ReadFile(f.dir / "other.txt"), std::string("other\r\n"));
  }

  void fontFollowsTheSizeListAndTheColour() {
    qvtest::LyricsFixture f;
    f.form->Ctl<QComboBox>("ComboBoxATxt")->setCurrentIndex(7);  // "16"
    QCOMPARE(f.Memo()->font().pointSize(), 16);
    auto* colors = f.form->Ctl<QComboBox>("ColorBoxATxt");
    colors->setCurrentIndex(colors->findText("Red"));
    // TColor holds red in its lowest byte, so 0x0000FF is red here, while QColor takes red as its
    // first argument. A swap of the two orders would show up as blue.
    QCOMPARE(f.form->Song.LyricsColor, TColor(0x0000FF));
    QCOMPARE(f.Memo()->palette().color(QPalette::Text), QColor(255, 0, 0));
    const QFont font = f.Memo()->font();
    QVERIFY(font.family() == LyricsFontFamily() || font.italic());
  }

  void timedLyricsLockTheTextCommands() {
    qvtest::LyricsFixture f;
    // The text line fills the memo, and after it come pairs of a number and a syllable. The 882000
    // in the second line ties the file to the fixture's audio: the same data with 44100 is ignored
    // in openingAnAudioFileWithTimingDataAsksToSaveTheText.
    qvtest::WriteFile(f.TimingFile(),
                      "Audio lyrics data file\r\n1/2/8/882000/1/\r\nla la\r\n5\r\nla \r\n9\r\nla \r\n");
    f.form->Lyrics().LoadTimingFor(f.player.name);
    QVERIFY(f.form->App.Transport.PlayAKar);
    // One name is queued as bait: an open that still ran its dialog would use it up and leave the
    // list empty.
    f.dialogs.files = {(f.dir / "x.txt").string()};
    f.form->Lyrics().SpBtnCloseATxtClick();
    f.form->Lyrics().SpBtnOpenATxtClick();
    // Select and delete are triggered as a pair, since together they would empty the memo if the
    // lock failed to hold them.
    f.form->findChild<QAction*>("MenuSelectAllText")->trigger();
    f.form->findChild<QAction*>("MenuDeleteSelection")->trigger();
    QCOMPARE(f.Memo()->toPlainText(), QString("la la"));
    QCOMPARE(f.dialogs.files.size(), std::size_t(1));  // no dialog was run
  }

  void aProjectKeepsItsLyricsBesideIt() {
    qvtest::LyricsFixture f;
    f.form->Ctl<QComboBox>("ComboBoxATxt")->setCurrentIndex(8);  // "18"
    f.Memo()->setPlainText("first line\nsecond line");
    f.form->App.Files.sProjName = (f.dir / "song.qvy").string();
    QVERIFY(f.form->Project().WriteProjFile());
    QCOMPARE(qvtest::ReadFile(f.dir / "song.txt"), std::string("first line\r\nsecond line\r\n"));
    // Text and font size are both moved away from what was saved, so only the load can bring them
    // back.
    f.Memo()->clear();
    f.form->Ctl<QComboBox>("ComboBoxATxt")->setCurrentIndex(0);
    f.form->Project().LoadProj((f.dir / "song.qvy").string());
    // QTRY_COMPARE keeps the event loop running while it waits, so the load may finish after
    // LoadProj has returned.
    QTRY_COMPARE(f.Memo()->toPlainText(), QString("first line\nsecond line"));
    QCOMPARE(f.Memo()->font().pointSize(), 18);
  }

  void openingAnAudioFileWithTimingDataAsksToSaveTheText() {
    qvtest::LyricsFixture f;
    f.Memo()->setPlainText("my words");
    f.Memo()->document()->setModified(true);
    // With a name already set, Yes writes straight to words.txt and no Save As name is queued. The
    // question shows the bare file name without its folder.
    f.form->App.Files.sTxtFileName = (f.dir / "words.txt").string();
    // A timing file written for another audio file of the same name is ignored all the same.
    qvtest::WriteFile(f.TimingFile(),
                      "Audio lyrics data file\r\n1/2/8/44100/1/\r\nla la\r\n5\r\nla \r\n9\r\nla \r\n");
    f.dialogs.answers = {TDlgAnswer::Yes};
    f.form->Lyrics().LoadTimingFor(f.player.name);
    // The whole list is compared, so a second question would fail the test as well as a wrong one.
    QCOMPARE(f.dialogs.shown,
             (std::vector<std::string>{"Do you want to save the changes to \"words.txt\" text file?"}));
    QCOMPARE(qvtest::ReadFile(f.dir / "words.txt"), std::string("my words\r\n"));
    QVERIFY(!f.form->App.Transport.PlayAKar);
    QCOMPARE(f.Memo()->toPlainText(), QString("my words"));
    QVERIFY(f.form->App.Files.sTxtFileName.empty());  // the text no longer belongs to its file
  }

  void timedLyricsStayOutOfTheProjectAndSurviveItsLoad() {
    qvtest::LyricsFixture f;
    // A text file left from an earlier save is planted here, so the check below proves that saving
    // the project removes it rather than merely not writing one.
    qvtest::WriteFile(f.dir / "song.txt", "stale\r\n");
    qvtest::WriteFile(f.TimingFile(),
                      "Audio lyrics data file\r\n1/2/8/882000/1/\r\nla la\r\n5\r\nla \r\n9\r\nla \r\n");
    f.form->Lyrics().LoadTimingFor(f.player.name);
    f.form->App.Files.sProjName = (f.dir / "song.qvy").string();
    QVERIFY(f.form->Project().WriteProjFile());
    QVERIFY(!std::filesystem::exists(f.dir / "song.txt"));  // the text stands in the timing file
    f.form->Project().LoadProj((f.dir / "song.qvy").string());
    QTRY_COMPARE(f.form->App.Files.sProjName, (f.dir / "song.qvy").string());
    // The close of the old song took the timed lyrics with its audio file ...
    QVERIFY(!f.form->App.Transport.PlayAKar);
    QVERIFY(f.Memo()->toPlainText().isEmpty());
    // ... and the open of the project's audio file brings them back.
    f.form->Lyrics().LoadTimingFor(f.player.name);
    QCOMPARE(f.Memo()->toPlainText(), QString("la la"));
    QVERIFY(f.form->App.Transport.PlayAKar);
  }
};

// QTEST_MAIN supplies main with an application object, which widgets need. The .moc file has to be
// included after it because a class with Q_OBJECT is defined in this .cpp rather than in a header.
QTEST_MAIN(LyricsTextTest)
#include "lyrics_text_uitest.moc"
