// Both keyboards and received MIDI: what is sent, lit, shown and entered into Selected cells.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <functional>
#include <thread>
#include <vector>

#include "grid/ui/cell_grid_view.h"
#include "midi/ui/form_large_keys.h"
#include "midi/ui/keyboard_view.h"
#include "midi/ui/staff_view.h"
#include "midi_fixture.h"

using namespace qv;
using qvtest::RecordingMidiOut;

namespace {

// Plays notes with the mouse on the main and the large keyboard and feeds in raw MIDI messages,
// then checks the lines sent, the key colours, the staff, the note name and the cells coloured
// clSelected. Received messages enter through DoMidiInData on the window's thread or through
// PostMidiInData from another thread. Both keyboards light together where both have the key, but
// only the main one and received notes fill cells. Press aims a third of the key's height below
// its centre, where a white key is not covered by its black neighbours.
void Press(TKeyboardView* k, int note, Qt::MouseButton b = Qt::LeftButton) {
  QTest::mousePress(k, b, {}, k->keyRect(note).center() + QPoint(0, k->keyRect(note).height() / 3));
}
// No offset is needed here: a release belongs to the key the press began on, wherever the pointer
// is by then.
void Release(TKeyboardView* k, int note, Qt::MouseButton b = Qt::LeftButton) {
  QTest::mouseRelease(k, b, {}, k->keyRect(note).center());
}

}  // namespace

class KeyboardsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyKeyIsNamedAndHinted() {
    qvtest::MidiFixture f;
    // The main keyboard has the notes 12 to 108 and the large one 24 to 96. The names differ by an
    // underscore, Key60 against Key_60, which keeps the two sets apart.
    for (int n = 12; n <= 108; ++n) {
      QObject* key = f.form->findChild<QObject*>(QString("Key%1").arg(n));
      QVERIFY(key);
      QCOMPARE(key->property("Tag").toInt(), n);
    }
    // The key's hint calls note 60 C3, while the note panel and the cell hints call it C4. They
    // are separate texts, so a change to one does not carry over to the other.
    QCOMPARE(f.form->findChild<QObject*>("Key60")->property("Hint").toString(),
             QString("MIDI Note #60\r\nC3"));
    QVERIFY(!f.form->findChild<QObject*>("Key11"));
    for (int n = 24; n <= 96; ++n)
      QVERIFY(f.form->FormLargeKeys->findChild<QObject*>(QString("Key_%1").arg(n)));
  }

  void pressPlaysLightsAndEntersTheNote() {
    qvtest::MidiFixture f;
    TKeyboardView* k = f.form->Channels().KeyboardMain;
    // The two cells a and b take the note; beat, with 5 as its middle index, must stay selected
    // and unfilled.
    const int a = CellIndex(1, 1, 1), b = CellIndex(8, 4, 16), beat = CellIndex(2, 5, 3);
    f.form->Song.Grid[a].Color = clSelected;
    f.form->Song.Grid[b].Color = clSelected;
    f.form->Song.Grid[beat].Color = clSelected;
    f.form->Song.Note(4).KeyIndex = 0;
    // The volume slider supplies the velocity of a played key: -100 here becomes 100 in the NoteOn
    // line.
    f.Slider("TrackBarMVol")->setValue(-100);
    f.out.clear();
    Press(k, 60, Qt::RightButton);  // every button plays
    QCOMPARE(f.out.sent, std::vector<std::string>{RecordingMidiOut::Line("NoteOn", 1, 60, 100)});
    QCOMPARE(k->KeyColor(60), clKeyLit);
    QCOMPARE(f.form->FormLargeKeys->Keys()->KeyColor(60), clKeyLit);
    QVERIFY(f.form->Channels().Staff->HeadVisible(60));
    QCOMPARE(f.form->Channels().PanelNotes->text(), QString("C4"));
    // An entered note turns the cell to clNote, with the note number as its caption and the note
    // name as its hint.
    for (int m : {a, b}) {
      QCOMPARE(f.form->Song.Grid[m].Color, clNote);
      QCOMPARE(f.form->Song.Grid[m].Caption, std::string("60"));
      QCOMPARE(f.form->Song.Grid[m].Hint, std::string("C4"));
    }
    QCOMPARE(f.form->Song.Grid[beat].Color, clSelected);
    QCOMPARE(f.form->App.NoteNr, 60);
    Release(k, 60, Qt::RightButton);
    QCOMPARE(f.out.sent.back(), RecordingMidiOut::Line("NoteOff", 1, 60, 0));
    QCOMPARE(k->KeyColor(60), clKeyWhite);
    QVERIFY(!f.form->Channels().Staff->HeadVisible(60));
    QCOMPARE(f.form->Channels().PanelNotes->text(), QString("C4"));  // the name stays
  }

  void sharpShowsTheNaturalBelowAndEndRangesLightLess() {
    qvtest::MidiFixture f;
    TKeyboardView* k = f.form->Channels().KeyboardMain;
    // A sharp has no staff head of its own: 61 shows the head of 60, and its release has to hide
    // that same head.
    Press(k, 61);
    QVERIFY(f.form->Channels().Staff->HeadVisible(60));
    QCOMPARE(f.form->Channels().PanelNotes->text(), QString("C4# / D4b"));
    Release(k, 61);
    QVERIFY(!f.form->Channels().Staff->HeadVisible(60));
    QCOMPARE(k->KeyColor(61), clKeyBlack);
    // Note 12 lies below the large keyboard's lowest key, 24, so only the main keyboard can light
    // it. The release must bring back the colour of the key's range, clKeyLow here and clKeyHigh
    // for 100, not plain white.
    Press(k, 12);
    QCOMPARE(k->KeyColor(12), clKeyLit);
    QVERIFY(!f.form->FormLargeKeys->Keys()->HasKey(12));
    Release(k, 12);
    QCOMPARE(k->KeyColor(12), clKeyLow);
    Press(k, 100);
    Release(k, 100);
    QCOMPARE(k->KeyColor(100), clKeyHigh);
  }

  void noteOffFollowsItsNoteOnWhenTheChannelChanges() {
    qvtest::MidiFixture f;
    TKeyboardView* k = f.form->Channels().KeyboardMain;
    Press(k, 48);
    // The channel changes while the key is down. The NoteOff still has to go to channel 1, where
    // the note sounds; sent to channel 3 it would leave the note hanging.
    f.form->Channels().StatusCh(3);
    f.out.clear();
    Release(k, 48);
    QCOMPARE(f.out.sent, std::vector<std::string>{RecordingMidiOut::Line("NoteOff", 1, 48, 0)});
    QCOMPARE(f.form->App.FChannel, 3);
  }

  // The large keyboard sends and lights like the main one but leaves the song alone, so the
  // selected cell must keep its colour.
  void largeKeyboardPlaysAndShowsButEntersNothing() {
    qvtest::MidiFixture f;
    TFormLargeKeys* large = f.form->FormLargeKeys;
    f.form->SpBtnEnlargeClick();
    QVERIFY(large->isVisible());
    QCOMPARE(large->width(), f.form->width());
    // The keys fill the window down to its 3-pixel margin: no empty strip below them.
    const QWidget* keys = large->findChild<QWidget*>("PanelBigKeys");
    QVERIFY(keys->height() >= 459);
    // QRect's bottom() is the last row inside the rectangle, so 1 is added to reach the edge
    // before the margin of 3.
    QCOMPARE(large->height(), keys->geometry().bottom() + 1 + 3);
    QCOMPARE(large->ScrollBox()->horizontalScrollBar()->value(), 1012);
    large->ScrollBox()->horizontalScrollBar()->setValue(200);
    // Two clicks close and reopen the window. The scroll position of 200 is not kept; each opening
    // returns to 1012.
    f.form->SpBtnEnlargeClick();
    f.form->SpBtnEnlargeClick();
    QCOMPARE(large->ScrollBox()->horizontalScrollBar()->value(), 1012);
    const int cell = CellIndex(1, 2, 2);
    f.form->Song.Grid[cell].Color = clSelected;
    f.out.clear();
    Press(large->Keys(), 24);
    QCOMPARE(f.out.sent, std::vector<std::string>{RecordingMidiOut::Line("NoteOn", 1, 24, 126)});
    QCOMPARE(f.form->Channels().KeyboardMain->KeyColor(24), clKeyLit);
    QCOMPARE(large->Keys()->KeyColor(24), clKeyLit);
    QCOMPARE(f.form->Channels().PanelNotes->text(), QString("C1"));
    QCOMPARE(f.form->Song.Grid[cell].Color, clSelected);
    // The release reaches the key the press began on, wherever the pointer is.
    QTest::mouseRelease(large->Keys(), Qt::LeftButton, {}, large->Keys()->keyRect(40).center());
    QCOMPARE(f.out.sent.back(), RecordingMidiOut::Line("NoteOff", 1, 24, 0));
    // The base colour belongs to the keyboard, not to the note: 24 is in the low range of the main
    // keyboard and a plain white key on the large one.
    QCOMPARE(f.form->Channels().KeyboardMain->KeyColor(24), clKeyLow);
    QCOMPARE(large->Keys()->KeyColor(24), clKeyWhite);
  }

  void resetKeysRestoresEverything() {
    qvtest::MidiFixture f;
    // The two notes have different base colours, white for 60 and clKeyLow for 31, so a reset that
    // painted every key alike would fail.
    f.form->Channels().LightNote(60);
    f.form->Channels().LightNote(31);
    // ResetKeys also restores the large keyboard, and while this flag is false it leaves both
    // keyboards as they are.
    f.form->App.FrmLargeKeysReady = false;
    f.form->Channels().ResetKeys();
    QCOMPARE(f.form->Channels().KeyboardMain->KeyColor(60), clKeyLit);  // not ready: nothing changes
    f.form->App.FrmLargeKeysReady = true;
    f.form->Channels().ResetKeys();
    QCOMPARE(f.form->Channels().KeyboardMain->KeyColor(60), clKeyWhite);
    QCOMPARE(f.form->Channels().KeyboardMain->KeyColor(31), clKeyLow);
    QCOMPARE(f.form->FormLargeKeys->Keys()->KeyColor(60), clKeyWhite);
    QVERIFY(!f.form->Channels().Staff->HeadVisible(60));
    // A released key leaves its name on the panel; a reset clears it.
    QVERIFY(f.form->Channels().PanelNotes->text().isEmpty());
  }

  // A received note is played on the channel selected in the window, and outside velocity mode
  // with the volume slider's value. Status 0x90 means channel 1 and 0x40 is velocity 64, yet the
  // line sent says channel 4 and 126.
  void receivedNotesPlayLightAndEnter() {
    qvtest::MidiFixture f;
    const int cell = CellIndex(3, 2, 7);
    f.form->Song.Grid[cell].Color = clSelected;
    f.form->Channels().StatusCh(4);
    f.out.clear();
    f.form->Channels().DoMidiInData(0x90, 0x3C, 0x40);
    QCOMPARE(f.out.sent, std::vector<std::string>{RecordingMidiOut::Line("NoteOn", 4, 60, 126)});
    QCOMPARE(f.form->Channels().MidiIn.sData1Data2, std::string("3C 40"));
    QCOMPARE(f.form->Channels().KeyboardMain->KeyColor(60), clKeyLit);
    QCOMPARE(f.form->FormLargeKeys->Keys()->KeyColor(60), clKeyLit);
    QVERIFY(f.form->Channels().Staff->HeadVisible(60));
    QCOMPARE(f.form->Song.Grid[cell].Caption, std::string("60"));
    // In MIDI a note-on with velocity 0 means note off, and this is the form of release that is
    // acted on here.
    f.form->Channels().DoMidiInData(0x90, 0x3C, 0x00);
    QCOMPARE(f.out.sent.back(), RecordingMidiOut::Line("NoteOff", 4, 60, 0));
    QCOMPARE(f.form->Channels().KeyboardMain->KeyColor(60), clKeyWhite);
    QCOMPARE(f.form->Channels().PanelNotes->text(), QString("C4"));
    f.out.clear();
    f.form->Channels().DoMidiInData(0x80, 0x3C, 0x40);  // note-off messages are not acted on
    // 0x0B is 11, one below the lowest key, 12. It still sounds, but the panel keeps the name of
    // the note before.
    f.form->Channels().DoMidiInData(0x90, 0x0B, 0x40);  // below the keyboard: sounds, lights nothing
    QCOMPARE(f.out.sent, std::vector<std::string>{RecordingMidiOut::Line("NoteOn", 4, 11, 126)});
    QCOMPARE(f.form->Channels().PanelNotes->text(), QString("C4"));
    // A status of 0xFE is dropped before it is recorded, so the last status shown remains 90.
    f.form->Channels().DoMidiInData(0xFE, 0, 0);
    QCOMPARE(f.form->Channels().MidiIn.sStatus, std::string("90"));
  }

  // A received note goes out on the input's thread while the window's thread is busy (it runs
  // no event here until the input's thread has ended), and the window shows it afterwards
  // without sending it again; one whose channel the window must select first waits for it.
  void aReceivedNoteIsSentBeforeTheWindowIsFree() {
    // whileBusy holds the lines expected before the window's thread handles any event, after those
    // expected once it has caught up. Status 0x96 names channel 7, which in channel-select mode
    // must first become current; that is the window's work, so nothing may be sent until then.
    const struct {
      const char* what;
      bool chSelect;
      int status;
      std::vector<std::string> whileBusy, after;
    } cases[] = {
        {"a note on the keyboard's channel", false, 0x90,
         {RecordingMidiOut::Line("NoteOn", 4, 60, 126), RecordingMidiOut::Line("NoteOff", 4, 60, 0)},
         {RecordingMidiOut::Line("NoteOn", 4, 60, 126), RecordingMidiOut::Line("NoteOff", 4, 60, 0)}},
        {"a note that selects its channel", true, 0x96, {},
         {RecordingMidiOut::Line("NotesOff", 4), RecordingMidiOut::Line("NoteOn", 7, 60, 126),
          RecordingMidiOut::Line("NoteOff", 7, 60, 0)}},
    };
    for (const auto& c : cases) {
      qvtest::MidiFixture f;
      if (c.chSelect) f.Button("SpBtnChSelect")->click();
      f.form->Channels().StatusCh(4);
      {
        // The window's thread waits once: what it decided is on the input's road.
        QEventLoop idle;
        QTimer::singleShot(20, &idle, &QEventLoop::quit);
        idle.exec();
      }
      f.out.clear();
      std::thread input([&] {
        f.form->Channels().PostMidiInData(c.status, 0x3C, 0x40);
        f.form->Channels().PostMidiInData(c.status, 0x3C, 0x00);
      });
      // join handles no events, so whatever has been sent by now was sent on the input's thread.
      input.join();
      QVERIFY2(f.out.sent == c.whileBusy, c.what);
      QCOMPARE(f.form->Channels().KeyboardMain->KeyColor(60), clKeyWhite);  // not shown yet
      // This waits while running the event loop. 3C 00 belongs to the second message, so once it
      // appears both have been shown.
      QTRY_COMPARE(f.form->Channels().MidiIn.sData1Data2, std::string("3C 00"));
      // For the first case the list must not have grown: showing a note already sent may not send
      // it again.
      QVERIFY2(f.out.sent == c.after, c.what);
    }
  }

  // Every road a played key takes to the output sends live events (heard in the synthesiser's
  // next block): both keyboards, the master sliders, and received MIDI on its own road and on the
  // window's (a channel to select first, the pitch and modulation it moves).
  void everyRoadOfAPlayedKeySendsLive() {
    // Each case gets its own fixture and plays by one road; the loop below then requires every
    // line it sent to be marked live.
    struct Case {
      const char* what;
      std::function<void(qvtest::MidiFixture&)> play;
    };
    const std::vector<Case> cases = {
        {"main keyboard", [](qvtest::MidiFixture& f) {
           Press(f.form->Channels().KeyboardMain, 60);
           Release(f.form->Channels().KeyboardMain, 60);
         }},
        {"large keyboard", [](qvtest::MidiFixture& f) {
           f.form->SpBtnEnlargeClick();
           Press(f.form->FormLargeKeys->Keys(), 24);
           Release(f.form->FormLargeKeys->Keys(), 24);
         }},
        {"master sliders", [](qvtest::MidiFixture& f) {
           // The values are moved by 5 because a slider set to where it already stands emits
           // nothing.
           f.Slider("TrackBarMVol")->setValue(f.Slider("TrackBarMVol")->value() + 5);
           f.Slider("TrackBarMPitch")->setValue(f.Slider("TrackBarMPitch")->value() + 5);
         }},
        {"received on its own road", [](qvtest::MidiFixture& f) {
           QEventLoop idle;  // the window's thread waits once: the route is published
           QTimer::singleShot(20, &idle, &QEventLoop::quit);
           idle.exec();
           f.out.clear();
           std::thread input([&] {
             f.form->Channels().PostMidiInData(0x90, 0x3C, 0x40);
             f.form->Channels().PostMidiInData(0x90, 0x3C, 0x00);
           });
           input.join();
         }},
        {"received on the window's road", [](qvtest::MidiFixture& f) {
           f.Button("SpBtnChSelect")->click();
           f.out.clear();
           // 0x95 is a note-on for channel 6, so in channel-select mode this note first has to
           // switch the channel.
           f.form->Channels().DoMidiInData(0x95, 50, 100);
           f.form->Channels().DoMidiInData(0x95, 50, 0);
           f.form->Channels().DoMidiInData(0xE5, 0x11, 127);
           f.form->Channels().DoMidiInData(0xB5, 1, 127);
         }},
    };
    for (const Case& c : cases) {
      qvtest::MidiFixture f;
      c.play(f);
      // Without this check a road that sent nothing would pass, since the loop would have no lines
      // to look at.
      QVERIFY2(!f.out.sent.empty(), c.what);
      // live and sent run in parallel: entry i of one belongs to entry i of the other.
      for (std::size_t i = 0; i < f.out.sent.size(); ++i)
        QVERIFY2(f.out.live[i], (std::string(c.what) + ": " + f.out.sent[i]).c_str());
    }
  }

  // In velocity mode a received note-on with velocity 0 sends three lines: the program, a NoteOn
  // with the received 0 in place of the slider's 126, and the NoteOff. They go to channel 1
  // although 0x95 names channel 6, because channel select is off.
  void receivedVelocityModeSendsProgramFirst() {
    qvtest::MidiFixture f;
    f.Button("SpBtnVelocity")->click();
    f.out.clear();
    f.form->Channels().DoMidiInData(0x95, 50, 0);
    const std::vector<std::string> want{RecordingMidiOut::Line("Program", 1, f.form->App.iChInstr),
                                        RecordingMidiOut::Line("NoteOn", 1, 50, 0),
                                        RecordingMidiOut::Line("NoteOff", 1, 50, 0)};
    QCOMPARE(f.out.sent, want);
  }

  void receivedChannelSelectAndSliders() {
    qvtest::MidiFixture f;
    f.Button("SpBtnChSelect")->click();
    // The low half of the status is the channel counted from 0, so 0x99 is a note-on for channel
    // 10.
    f.form->Channels().DoMidiInData(0x99, 36, 100);
    QCOMPARE(f.form->App.FChannel, 10);
    QVERIFY(f.Button("SpBtnCh10")->isChecked());
    QCOMPARE(f.out.sent.back(), RecordingMidiOut::Line("NoteOn", 10, 36, 126));
    f.out.clear();
    // Pitch comes from the second data byte alone: 64 * 128 = 8192 is the centre, so the slider
    // does not move and nothing is sent. With 127 it is 127 * 128 = 16256; the first byte, 0x11,
    // is not added.
    f.form->Channels().DoMidiInData(0xE0, 0x11, 64);  // the slider already stands at the centre
    QVERIFY(f.out.sent.empty());
    f.form->Channels().DoMidiInData(0xE0, 0x11, 127);
    QCOMPARE(f.out.sent, std::vector<std::string>{RecordingMidiOut::Line("Pitch", 10, 16256)});
    f.out.clear();
    // This controller message moves the modulation slider, again by 127 * 128 = 16256. It is
    // stored and sent for the current channel 10, although the status names channel 1.
    f.form->Channels().DoMidiInData(0xB0, 7, 127);
    QCOMPARE(f.out.sent, std::vector<std::string>{RecordingMidiOut::Line("Mod", 10, 16256)});
    QCOMPARE(f.form->Song.Channels[9].Mod, 16256);
    f.out.clear();
    // These name channels 2 and 3 while 10 is current, and must be ignored.
    f.form->Channels().DoMidiInData(0xB1, 7, 10);
    f.form->Channels().DoMidiInData(0xE2, 7, 10);
    QVERIFY(f.out.sent.empty());
  }

  void messagesFromAnotherThreadArriveInOrderOnTheGuiThread() {
    qvtest::MidiFixture f;
    const int first = CellIndex(1, 1, 1), second = CellIndex(1, 1, 2);
    f.form->Song.Grid[first].Color = clSelected;
    // The window's thread has not been idle since the fixture was made, so no route is published
    // yet and the messages wait for that thread instead of being sent from this one.
    std::thread input([&] {
      f.form->Channels().PostMidiInData(0x90, 62, 90);
      f.form->Channels().PostMidiInData(0x90, 62, 0);
      f.form->Channels().PostMidiInData(0x90, 64, 90);
    });
    input.join();
    QVERIFY(f.out.sent.empty());  // nothing runs on the input thread
    QTRY_COMPARE(f.out.sent.size(), size_t(3));
    QCOMPARE(f.out.sent[0], RecordingMidiOut::Line("NoteOn", 1, 62, 126));
    QCOMPARE(f.out.sent[1], RecordingMidiOut::Line("NoteOff", 1, 62, 0));
    QCOMPARE(f.out.sent[2], RecordingMidiOut::Line("NoteOn", 1, 64, 126));
    QCOMPARE(f.form->Song.Grid[first].Caption, std::string("62"));
    // The second note must not move on to the next cell, so that cell still has the colour of its
    // untouched neighbour.
    QCOMPARE(f.form->Song.Grid[second].Color, f.form->Song.Grid[CellIndex(1, 1, 3)].Color);
    // Once the program is closing, posted messages are dropped. The wait below runs the event
    // loop, so a message that had been queued would show up as a fourth line.
    f.form->App.WillCloseApp = true;
    f.form->Channels().PostMidiInData(0x90, 70, 90);
    QTest::qWait(20);
    QCOMPARE(f.out.sent.size(), size_t(3));
  }
};

QTEST_MAIN(KeyboardsTest)
#include "keyboards_uitest.moc"
