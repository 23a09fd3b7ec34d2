// Play, Pause and Stop in the main window drive the step engine through a recording MIDI output.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "../seq_fakes.h"
#include "app/ui/form_main.h"
#include "soundserver/ui/audio_devices_part.h"
#include "window/ui/main_bracket.h"
#include "midi/keyboard_layout.h"
#include "midi/ui/form_large_keys.h"
#include "midi/ui/keyboard_view.h"
#include "midi/ui/staff_view.h"
#include "scripted_dialogs.h"
#include "window_services.h"
#include "sequencer/io/sequencer_clock.h"
#include "sequencer/ui/arrangement_strip.h"
#include "song/song_lock.h"
#include "temp_dir.h"

using namespace qv;

namespace {

constexpr int kLong = 15000;  // ms: generous, the timer thread may be slow under sanitizers

// Gives the first index at or after from that holds exactly this line, or -1. With a log size
// saved earlier as from, it finds only what was sent since.
int IndexOf(const std::vector<std::string>& log, const std::string& line, int from = 0) {
  for (int i = from; i < static_cast<int>(log.size()); ++i)
    if (log[i] == line) return i;
  return -1;
}

// Counts over the whole log, so lines from an earlier run in the same test count too.
int CountOf(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<int>(std::count(log.begin(), log.end(), line));
}

}  // namespace

class TransportTest : public QObject {
  Q_OBJECT

  struct Fixture {
    qvtest::TempDir dir;
    qvtest::ScriptedDialogs dialogs;
    qvtest::TRecorder midi;
    std::vector<std::string> log;  // everything sent so far, in order
    int kills = 0;
    // Declared last and so destroyed first, while the recorder, the dialogs and the folder it was
    // given still exist.
    std::unique_ptr<TFormMain> form;

    Fixture() {
      TFormServices s = qvtest::WindowServices(dialogs, dir, kills);
      // Set before the services are moved into the form. Whichever device is asked for, the answer
      // is this recorder.
      s.MidiOut = [this](int) { return &midi; };
      form = std::make_unique<TFormMain>(std::move(s));
      form->show();
      form->TimerMess->stop();  // the start-up stages (settings dialog, demo question) are not under test
      // Throws away what the start-up sent, so the log begins with what the test itself causes.
      midi.Take();
    }
    ~Fixture() {
      // The timer thread must have stopped sending before the members, the recorder among them,
      // are destroyed.
      if (form) form->Transport().HaltSequencer();
    }

    // A small song: notes on track 1 in boxes 1 and 2, a drum on track 5, slots 1-2, fast.
    void SmallSong() {
      std::lock_guard lock(SongLock());
      TProject& s = form->Song;
      // The numbers are box, track, step and key. Track 1 thus plays 60 on step 1 and 62 on step 5
      // of box 1, then 64 on step 1 of box 2.
      qvtest::SetNote(s, 1, 1, 1, 60);
      qvtest::SetNote(s, 1, 1, 5, 62);
      qvtest::SetNote(s, 2, 1, 1, 64);
      qvtest::SetColor(s, 1, 5, 1, clBeat);
      s.Note(1).Chords = false;
      // The positions are negative: -100 comes out as velocity 100 in the expected lines, and -90
      // as 90.
      s.Note(1).VolumePos = -100;
      s.Beat(5).VolumePos = -90;
      qvtest::SetSlots(s, {"1", "2"});
    }
    // A step then lasts 62 ms and a box of 16 steps 992 ms, so a test hears a whole box in about a
    // second.
    void Fast() { form->Ctl<QSpinBox>("UpDBPM1")->setValue(240); }

    // Take empties the recorder, so its lines are moved to the end of log, which is never cleared.
    // Indexes and sizes saved earlier stay valid, and a reference returned before sees the new
    // lines after the next call.
    std::vector<std::string>& Log() {
      for (auto& line : midi.Take()) log.push_back(std::move(line));
      return log;
    }
    // Looks at the whole log, so once true it stays true. A test that asks about a later moment
    // has to search from a saved size instead.
    bool Sent(const std::string& line) { return IndexOf(Log(), line) >= 0; }
    QToolButton* Button(const char* name) { return form->Ctl<QToolButton>(name); }
    bool Lit(const char* led) { return form->Ctl<QLabel>(led)->property("Value").toBool(); }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // The strip counts its slots from 1, Arrangement.Slots from 0: a click on slot 7 is about
    // Slots[6].
    QPoint SlotCenter(int slot) { return form->Transport().SeqManager->slotRect(slot).center(); }
  };

 private slots:
  void playsTheSongInOrderAndStopSilencesIt() {
    Fixture f;
    QCOMPARE(f.form->FMidiOut, static_cast<IMWMIDIOut*>(&f.midi));
    f.SmallSong();
    f.Fast();
    QCOMPARE(f.form->Transport().Interval, 62);
    f.Click("SpBtnPlay");
    QVERIFY(f.form->TimerMain->isActive());
    QVERIFY(f.Button("SpBtnPlay")->isChecked() && !f.Button("SpBtnStop")->isChecked());
    QVERIFY(f.Lit("ILLedPlay") && !f.Lit("ILLedStop") && !f.Lit("ILLedPause"));

    QTRY_VERIFY_WITH_TIMEOUT(f.Sent("on 1 64 100"), kLong);  // box 2, from arrangement slot 2
    // With box 2's note sent, the earlier ones are in the log as well. Within step 1 track 1 comes
    // before the drum of track 5; note 62 follows on step 5.
    const auto& log = f.Log();
    const int first = IndexOf(log, "on 1 60 100");
    const int drum = IndexOf(log, "on 10 35 90");
    const int second = IndexOf(log, "on 1 62 100");
    const int third = IndexOf(log, "on 1 64 100");
    QVERIFY(first >= 0 && drum > first && second > drum && third > second);
    QCOMPARE(log[first - 1], std::string("ano 1"));  // the track's last note ends first
    QCOMPARE(log[drum - 1], std::string("off 10 35 0"));
    // The strip and the position row follow the song.
    QTRY_VERIFY_WITH_TIMEOUT(f.form->Song.Arrangement.Slots[1].Color == clSlotCurrent, kLong);
    QTRY_VERIFY_WITH_TIMEOUT(f.form->PositionRow.Color(16 + 4) == clStepCurrent, kLong);

    f.Click("SpBtnStop");
    QVERIFY(!f.form->TimerMain->isActive());
    QVERIFY(f.Button("SpBtnStop")->isChecked() && !f.Button("SpBtnPlay")->isChecked());
    QVERIFY(f.Lit("ILLedStop") && !f.Lit("ILLedPlay"));
    const auto& after = f.Log();
    // Matching at position 0 finds note-ons and passes over the "off" lines. The silencing of each
    // channel is then searched from the last note on, since one sent before that note would not
    // end it.
    int lastOn = -1;
    for (int i = 0; i < static_cast<int>(after.size()); ++i)
      if (after[i].rfind("on ", 0) == 0) lastOn = i;
    for (int ch = 1; ch <= kChannels; ++ch)
      QVERIFY2(IndexOf(after, "ano " + std::to_string(ch), lastOn) > lastOn,
               "all notes off after the last note");
    QVERIFY(f.midi.Sounding().empty());
    // Nothing plays after Stop, and the queued display does not light up again.
    const size_t sent = f.Log().size();
    // At 62 ms a step this is time for more than four steps. It also runs the event loop, so
    // display work still queued gets its turn.
    QTest::qWait(300);
    QCOMPARE(f.Log().size(), sent);
    const TSeqManager& strip = f.form->Song.Arrangement;
    QCOMPARE(strip.Slots[0].Color, clSlotCurrent);
    QCOMPARE(strip.Slots[1].Color, clSlotBox);
    QCOMPARE(strip.Slots[2].Color, clSlotFree);
    for (int s = 0; s < kStepItems; ++s) QCOMPARE(f.form->PositionRow.Color(s), clStepIdle);
    QCOMPARE(f.form->Ctl<QLabel>("PanelTime")->text(), QString("00:00:00"));
    QCOMPARE(f.form->Transport().SequencerClock().Sequencer().State().StepNr, 0);

    // The next Play starts from the beginning.
    f.Click("SpBtnPlay");
    // Two new lines are needed: as checked above, the track's old note is ended first, at index
    // sent, and the new note follows at sent + 1.
    QTRY_VERIFY_WITH_TIMEOUT(f.Log().size() > sent + 1, kLong);
    QCOMPARE(f.Log()[sent + 1], std::string("on 1 60 100"));
  }

  void pauseHoldsTheStepAndPlayResumesFromIt() {
    Fixture f;
    f.SmallSong();
    f.Fast();
    f.Click("SpBtnPause");  // stopped: nothing paused, the stop display stays
    QVERIFY(!f.form->App.Transport.Paused && f.Button("SpBtnStop")->isChecked() && f.Lit("ILLedStop"));
    f.Click("SpBtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(f.Sent("on 1 62 100"), kLong);
    f.Click("SpBtnPause");
    QVERIFY(f.form->App.Transport.Paused && !f.form->TimerMain->isActive());
    QVERIFY(f.Button("SpBtnPause")->isChecked() && !f.Button("SpBtnPlay")->isChecked());
    QVERIFY(f.Lit("ILLedPause") && !f.Lit("ILLedPlay"));
    QVERIFY(f.midi.Sounding().empty());
    // A copy, so it keeps the step of the pause whatever the engine does afterwards.
    const TSeqState held = f.form->Transport().SequencerClock().Sequencer().State();
    // The searches after the resume begin here, so notes played before the pause cannot match.
    const size_t sent = f.Log().size();
    QTest::qWait(300);
    QCOMPARE(f.Log().size(), sent);
    QCOMPARE(f.form->Transport().SequencerClock().Sequencer().State().StepNr, held.StepNr);

    f.Click("SpBtnPlay");
    QVERIFY(!f.form->App.Transport.Paused && f.Lit("ILLedPlay"));
    // Resumed, not restarted: the next note of track 1 is box 2's, not box 1's first.
    QTRY_VERIFY_WITH_TIMEOUT(IndexOf(f.Log(), "on 1 64 100", static_cast<int>(sent)) >= 0, kLong);
    const int resumed = IndexOf(f.Log(), "on 1 64 100", static_cast<int>(sent));
    const int restarted = IndexOf(f.Log(), "on 1 60 100", static_cast<int>(sent));
    // The song loops, so box 1's first note may well come round again. It means a restart only if
    // it comes before box 2's note.
    QVERIFY(restarted < 0 || restarted > resumed);
    f.Click("SpBtnStop");
  }

  void repeatCountEndsPlaybackByItself() {
    Fixture f;
    f.SmallSong();
    f.Fast();
    f.Click("SpBtnRpt");
    QCOMPARE(f.Button("SpBtnRpt")->text(), QString("     1x"));
    QCOMPARE(f.form->Transport().PlayLength.TotCells, 2 * 16 + 1);
    // 33 cells, plus the steps that fit into one second: 1000 / 62 = 16 in whole numbers, so the
    // maximum is 49.
    QCOMPARE(f.form->Ctl<QProgressBar>("GaugePlay")->maximum(), 33 + 1000 / 62);
    f.Click("SpBtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(!f.form->TimerMain->isActive(), kLong);
    QVERIFY(f.Button("SpBtnStop")->isChecked() && f.Lit("ILLedStop"));
    // One of each shows a single pass through both boxes; a second pass would have sent note 60
    // again.
    QCOMPARE(CountOf(f.Log(), "on 1 60 100"), 1);
    QCOMPARE(CountOf(f.Log(), "on 1 64 100"), 1);
    QVERIFY(f.midi.Sounding().empty());
    QCOMPARE(f.form->Ctl<QProgressBar>("GaugePlay")->value(), 0);
    // A Ctrl-click makes the song endless again.
    QTest::mouseClick(f.Button("SpBtnRpt"), Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(f.Button("SpBtnRpt")->text(), QString("   Repeat"));
    QCOMPARE(f.form->Ctl<QLabel>("LblRepeat")->text(), QString("  Repeat"));
  }

  void beatSamplesGoToTheSamplerAndSoloSilencesTheOthers() {
    Fixture f;
    f.SmallSong();
    f.Fast();
    {
      std::lock_guard lock(SongLock());
      f.form->Song.Beat(6).WavFile = "clap.wav";
      qvtest::SetColor(f.form->Song, 1, 6, 1, clBeat);
    }
    // The recorder now serves as sampler and as MIDI output, so both show up in one log. Track 6
    // has a sample and gives "start 6"; track 5 has none and plays as a note on channel 10.
    f.form->Transport().SetBeatSampler(&f.midi);
    f.Click("SpBtnSolo0");  // the audio file soloed: every track plays at velocity 0
    QVERIFY(f.form->Song.Track0.Solo && f.form->Track0().Tr0Vol > 0.79);
    f.Click("SpBtnPlay");
    // Note 62 lies on step 5, so by now step 1 with note 60 and both drums has been played.
    // Silenced notes are still sent, at velocity 0.
    QTRY_VERIFY_WITH_TIMEOUT(f.Sent("on 1 62 0"), kLong);
    QVERIFY(f.Sent("on 1 60 0") && f.Sent("on 10 35 0") && f.Sent("start 6"));
    f.Click("SpBtnMute0");  // releases the solo: the tracks sound again
    QVERIFY(!f.Button("SpBtnSolo0")->isChecked() && f.Button("SpBtnMute0")->isChecked());
    QCOMPARE(f.form->Track0().Tr0Vol, 0.0);
    // The solo was on before Play, so no line with velocity 100 was sent until it was released.
    QTRY_VERIFY_WITH_TIMEOUT(f.Sent("on 1 60 100"), kLong);
    f.Click("SpBtnStop");
    QVERIFY(f.Sent("stop 6"));
  }

  void tempoControlsSetTheStepInterval() {
    Fixture f;
    struct Case {
      int whole, tenths, interval;
      const char* text;
    };
    // A step is a quarter of a beat, so its length is 15000 / tempo: 15000 / 15,1 = 993,4 gives
    // 993. The rows also pin down how halves round, to the even number: 937,5 gives 938, but 312,5
    // gives 312 and 62,5 gives 62.
    const Case cases[] = {{120, 0, 125, "120,0"}, {15, 0, 1000, "15,0"}, {15, 1, 993, "15,1"},
                          {16, 0, 938, "16,0"},   {48, 0, 312, "48,0"},  {80, 0, 188, "80,0"},
                          {240, 0, 62, "240,0"},  {240, 9, 62, "240,9"}};
    for (const Case& c : cases) {
      // The boxes change one after the other: from 15,1 to 16,0 the tempo passes through 16,1, so
      // the checks wait until both are set.
      f.form->Ctl<QSpinBox>("UpDBPM1")->setValue(c.whole);
      f.form->Ctl<QSpinBox>("UpDBPM2")->setValue(c.tenths);
      QCOMPARE(f.form->Transport().Interval, c.interval);
      QCOMPARE(int(f.form->Transport().SequencerClock().TimerBPM().Interval()), c.interval);
      QCOMPARE(f.form->Ctl<QLineEdit>("EditBPM")->text(), QString(c.text));
    }
    // A tempo change counts as an edit of the song: it sets the undo flag and arms the snapshot
    // timer.
    QVERIFY(f.form->App.Undo.WriteUndoProj && f.form->Bracket->TimerChanging()->isActive());
    auto* edit = f.form->Ctl<QLineEdit>("EditBPM");
    QTest::keyClick(edit, Qt::Key_Up);  // at 240 already: nothing
    QCOMPARE(f.form->Ctl<QSpinBox>("UpDBPM1")->value(), 240);
    QTest::keyClick(edit, Qt::Key_Down);
    QCOMPARE(f.form->Ctl<QSpinBox>("UpDBPM1")->value(), 239);
    QTest::keyClick(edit, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(f.form->Ctl<QSpinBox>("UpDBPM1")->value(), 239);
    // A double click brings back 90,0, including the tenths, which the last row left at 9. 15000 /
    // 90 = 166,7 becomes 167.
    QTest::mouseDClick(edit, Qt::LeftButton);
    QCOMPARE(edit->text(), QString("90,0"));
    QCOMPARE(f.form->Transport().Interval, 167);
    // The play length follows the tempo at once.
    f.Click("SpBtnRpt");
    QCOMPARE(f.form->Ctl<QLabel>("LblRepeat")->text(), QString("0 min 17 s"));
    // Tempo, repeat and delay all change before the label is read again, so the 27 s below are
    // their joint result.
    f.form->Ctl<QSpinBox>("UpDBPM1")->setValue(120);
    f.Click("SpBtnRpt");
    f.Click("SpBtnDly");
    f.Click("SpBtnDly");
    QCOMPARE(f.form->Ctl<QLabel>("LblRepeat")->text(), QString("0 min 27 s"));
  }

  void stripClicksEditTheArrangement() {
    Fixture f;
    QVERIFY(f.form->findChild<QObject*>("SText1") && f.form->findChild<QObject*>("SText65"));
    auto* strip = f.form->Transport().SeqManager;
    auto* timer = f.form->Bracket->TimerChanging();
    // Timer stopped and flag cleared, so whatever is armed later was armed by the clicks that
    // follow.
    timer->stop();
    f.form->App.Undo.WriteUndoProj = false;
    for (int slot : {7, 8, 9}) QTest::mouseClick(strip, Qt::LeftButton, {}, f.SlotCenter(slot));
    // This is slot 8, the middle of the three. It is still selected after the click on slot 9, so
    // clicks add to the selection.
    QCOMPARE(f.form->Song.Arrangement.Slots[7].Color, clSlotSelected);
    QVERIFY2(!timer->isActive(), "a selection arms no snapshot");
    f.Click("SpBtnBox3");
    // Indexes 6 to 8 are the slots 7 to 9 clicked above; one press of a box button fills the whole
    // selection.
    for (int k : {6, 7, 8}) {
      QCOMPARE(f.form->Song.Arrangement.Slots[k].Caption, std::string("3"));
      QCOMPARE(f.form->Song.Arrangement.Slots[k].Color, clSlotBox);
    }
    QCOMPARE(f.form->Transport().PlayLength.SelManBxs, 9);
    QVERIFY(f.form->App.Undo.WriteUndoProj && timer->isActive());
    timer->stop();
    f.Click("SpBtnBox5");  // no slot clicked since: nothing, no snapshot
    QCOMPARE(f.form->Song.Arrangement.Slots[8].Caption, std::string("3"));
    QVERIFY(!timer->isActive());

    QTest::mouseDClick(strip, Qt::LeftButton, {}, f.SlotCenter(4));
    QCOMPARE(f.form->Song.Arrangement.Slots[3].Caption, std::string("<"));
    QCOMPARE(f.form->Song.Arrangement.Slots[3].Color, clSlotFree);
    // The count ends at the first free slot. With slot 4 emptied it drops from 9 to 3, although
    // the slots behind the gap keep their boxes.
    QCOMPARE(f.form->Transport().PlayLength.SelManBxs, 3);
    QVERIFY(timer->isActive());
    QTest::mouseClick(strip, Qt::LeftButton, {}, f.SlotCenter(1));
    f.Click("SpBtnBox5");
    QCOMPARE(f.form->Song.Arrangement.Slots[0].Caption, std::string("5"));
    QCOMPARE(f.form->Song.Arrangement.Slots[0].Color, clSlotBox);
    // The first slot is not freed as slot 4 was: the double click puts box 1 back and marks it
    // current.
    QTest::mouseDClick(strip, Qt::LeftButton, {}, f.SlotCenter(1));
    QCOMPARE(f.form->Song.Arrangement.Slots[0].Caption, std::string("1"));
    QCOMPARE(f.form->Song.Arrangement.Slots[0].Color, clSlotCurrent);
    // The end marker takes no clicks.
    QCOMPARE(strip->slotAt(f.SlotCenter(TArrangementStrip::kEndMarker)), 0);
    // Saves a picture of the controls to the file named by the variable; without the variable
    // nothing is written.
    if (const char* shot = std::getenv("QUINTAVEL_SCREENSHOT"))
      f.form->Ctl<QWidget>("PanelControls")->grab().save(shot);
  }

  void closingDuringPlaybackStopsThenEnds() {
    Fixture f;
    f.SmallSong();
    f.Fast();
    f.Click("SpBtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(f.Sent("on 1 60 100"), kLong);
    f.form->close();
    // The fixture handed kills to the window's services. It must be 1, not 2, although closing
    // also has to stop a song on its way.
    QCOMPARE(f.kills, 1);
    QVERIFY(!f.form->TimerMain->isActive());
    QVERIFY(f.midi.Sounding().empty());
  }

  void followedTrackLightsItsKeysUntilStop() {
    Fixture f;
    {
      std::lock_guard lock(SongLock());
      // On the same step as track 1's note, so both tracks sound together and the lit key tells
      // which one is followed, not which one plays.
      qvtest::SetNote(f.form->Song, 1, 2, 1, 61);  // track 2: not followed yet
      qvtest::SetNote(f.form->Song, 1, 1, 1, 60);
      qvtest::SetSlots(f.form->Song, {"1"});
    }
    f.Fast();
    // True when the key is lit on the main keyboard and on the large one at once.
    auto grey = [&](int key) {
      return f.form->Channels().KeyboardMain->KeyColor(key) == clKeyLit &&
             f.form->FormLargeKeys->Keys()->KeyColor(key) == clKeyLit;
    };
    QVERIFY(f.Button("SpBtnShow1")->isChecked());
    f.Click("SpBtnPlay");
    QTRY_VERIFY_WITH_TIMEOUT(grey(60), kLong);
    QVERIFY(!grey(61) && f.form->Channels().Staff->HeadVisible(60));
    f.Click("SpBtnShow2");
    QVERIFY(!f.Button("SpBtnShow1")->isChecked());
    // Box 1 is the whole arrangement and comes round about once a second, so track 2 soon plays
    // its step 1 again, now as the followed track.
    QTRY_VERIFY_WITH_TIMEOUT(grey(61) && !grey(60), kLong);
    f.Click("SpBtnStop");
    QVERIFY(!grey(61) && !grey(60));
    QCOMPARE(f.form->Channels().KeyboardMain->KeyColor(61), f.form->Channels().KeyboardMain->BaseColor(61));
    QVERIFY(!f.form->Channels().Staff->HeadVisible(60));
  }

  void playAndStopHammeredLeaveNoNoteSounding() {
    Fixture f;
    {
      std::lock_guard lock(SongLock());
      // A note and a drum on each step, so a Stop finds something just sent wherever it falls. The
      // keys differ from step to step, which makes a note left behind stand out.
      for (int step = 1; step <= kSteps; ++step) {
        qvtest::SetNote(f.form->Song, 1, 1, step, 60 + step);
        qvtest::SetColor(f.form->Song, 1, 5, step, clBeat);
      }
      f.form->Song.Note(1).VolumePos = -100;
    }
    f.Fast();
    for (int i = 0; i < 60; ++i) {
      f.Click("SpBtnPlay");
      // Each third round goes through Pause and a second Play, so Stop also meets a song that was
      // just resumed.
      if (i % 3 == 0) f.Click("SpBtnPause");
      if (i % 3 == 0) f.Click("SpBtnPlay");
      // Waits between 0 and 87 ms in changing order (0, 7, 14 and so on, with 91 becoming 1), so
      // Stop falls before, near and after the end of a 62 ms step.
      QTest::qWait((i * 7) % 90);
      f.Click("SpBtnStop");
    }
    const size_t sent = f.Log().size();
    // Without this a song that never started would pass the next check as well, with nothing
    // sounding.
    QVERIFY2(sent > 100, "the song played in between");
    QVERIFY(f.midi.Sounding().empty());
    QTest::qWait(200);
    QCOMPARE(f.Log().size(), sent);
  }

  void manualEntryPlaysOnceWithItsCursorAndStopReleasesIt() {
    Fixture f;
    f.SmallSong();
    // The default tempo: a step lasts long enough for a loaded machine to see its cursor.
    {
      std::lock_guard lock(SongLock());
      // A note for Play to remove: its cell is checked below for the plain background of track 2.
      qvtest::SetNote(f.form->Song, 3, 2, 7, 50);
      f.form->Song.Note(2).ManualEntry = true;
    }
    f.Button("SpBtnKeyBrd2")->setChecked(true);
    // Set beforehand to show that Play, though it empties the track and changes the repeat count,
    // leaves this flag standing.
    f.form->App.ProjChange = true;
    f.Click("SpBtnPlay");
    QCOMPARE(f.form->Song.Grid.at(3, 2, 7).Color, TrackBackground(2));  // the track was emptied
    QCOMPARE(f.form->Song.RepeatCount, 1);
    QCOMPARE(f.Button("SpBtnRpt")->text(), QString("     1x"));
    QVERIFY(f.form->App.ProjChange);
    // The entry cursor walks track 2: the cell in play is Selected. Which cell that is when the
    // test looks depends on how loaded the machine is.
    const auto selectedCells = [&f] {
      // Taken anew in each call and released on return, so the timer thread can move the cursor on
      // between two tries of the wait below.
      std::lock_guard lock(SongLock());
      int n = 0;
      for (int box = 1; box <= kBoxes; ++box)
        for (int step = 1; step <= kSteps; ++step)
          n += f.form->Song.Grid.at(box, 2, step).Color == clSelected;
      return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(selectedCells() > 0, kLong);
    f.Click("SpBtnStop");
    QVERIFY(!f.Button("SpBtnKeyBrd2")->isChecked() && !f.form->Song.Note(2).ManualEntry);
    QCOMPARE(selectedCells(), 0);
  }

  // While Play waits for a stream the server holds back, its button is down; pressing it again
  // meanwhile changes nothing, as a press while playing does.
  void playsButtonStaysDownWhilePlayWaitsForTheStream() {
    Fixture f;
    bool flowing = false;
    // Held by reference, so setting flowing later is all it takes to let the stream play.
    f.form->Devices.OutputFlowing = [&flowing] { return flowing; };
    f.Click("SpBtnPlay");
    QVERIFY(f.form->Transport().PlayWaiting());
    QVERIFY(f.Button("SpBtnPlay")->isChecked());
    // A button that merely toggled would be up after the first press and down again after the
    // second, so the state is checked after each one.
    for (int press = 0; press < 2; ++press) {
      f.Click("SpBtnPlay");
      QVERIFY2(f.Button("SpBtnPlay")->isChecked(), "a press while Play waits lifted its button");
      QVERIFY(f.form->Transport().PlayWaiting());
      QVERIFY(!f.form->TimerMain->isActive());
    }
    flowing = true;
    QTRY_VERIFY_WITH_TIMEOUT(f.form->TimerMain->isActive(), kLong);
    QVERIFY(!f.form->Transport().PlayWaiting());
    QVERIFY(f.Button("SpBtnPlay")->isChecked());
    QVERIFY(f.Lit("ILLedPlay") && !f.Lit("ILLedStop"));
    f.Click("SpBtnPlay");
    QVERIFY(f.Button("SpBtnPlay")->isChecked());
    QVERIFY(!f.form->Transport().PlayWaiting());
    f.Click("SpBtnStop");
    QVERIFY(!f.Button("SpBtnPlay")->isChecked());
  }

  // A Pause calls off what would start by itself: a Play waiting for the stream, a Play pressed
  // while the sound server is away, and the play-on of a song the server's loss paused.
  void aPauseCallsOffAPlayThatWaits_data() {
    // QTest runs the function below once for each row, and each run builds its own window.
    QTest::addColumn<QString>("waitsFor");
    QTest::newRow("the stream") << "stream";
    QTest::newRow("the sound server") << "server";
    QTest::newRow("the server, the song paused by its loss") << "server-paused";
  }
  void aPauseCallsOffAPlayThatWaits() {
    QFETCH(QString, waitsFor);
    Fixture f;
    // Only the first row holds the stream back; in the other two it flows, and the sound server is
    // what goes away.
    bool flowing = waitsFor != "stream";
    f.form->Devices.OutputFlowing = [&flowing] { return flowing; };
    if (waitsFor == "server-paused") {
      // The song has to be running before the server goes, since it is that loss which pauses it.
      f.Click("SpBtnPlay");
      QTRY_VERIFY_WITH_TIMEOUT(f.form->TimerMain->isActive(), kLong);
    }
    if (waitsFor != "stream") f.form->AudioDevices().SoundServerChanged(false);
    if (waitsFor == "server-paused") {
      QVERIFY(f.form->App.Transport.Paused);
    } else {
      f.Click("SpBtnPlay");
      QVERIFY(!f.form->TimerMain->isActive());
    }
    QVERIFY(waitsFor != "stream" || f.form->Transport().PlayWaiting());
    f.Click("SpBtnPause");
    QVERIFY(!f.form->Transport().PlayWaiting());
    QVERIFY(!f.Button("SpBtnPlay")->isChecked());
    // The stream flows and the server is back, so nothing but the Pause keeps the song from
    // starting.
    flowing = true;
    if (waitsFor != "stream") f.form->AudioDevices().SoundServerChanged(true);
    QTest::qWait(100);  // the wait's own timer would have started the song by now
    QVERIFY2(!f.form->TimerMain->isActive(), "what Pause called off started after all");
    // The song paused by the loss is still paused, not stopped, when the user presses Play.
    QVERIFY(waitsFor != "server-paused" || f.form->App.Transport.Paused);
    f.Click("SpBtnPlay");  // the user plays on
    QTRY_VERIFY_WITH_TIMEOUT(f.form->TimerMain->isActive(), kLong);
    f.Click("SpBtnStop");
  }

  void clockCountsWhilePlaying() {
    Fixture f;
    f.Click("SpBtnPlay");
    // Calls the tick directly, so no real second has to pass. From 64 the next tick makes 65,
    // which must carry into the minutes as 00:01:05.
    f.form->Transport().TimerMainTimer();
    f.form->App.Transport.iTimeSec = 64;
    f.form->Transport().TimerMainTimer();
    QCOMPARE(f.form->Ctl<QLabel>("PanelTime")->text(), QString("00:01:05"));
    f.Click("SpBtnPause");
    f.Click("SpBtnPlay");
    // Pause and Play leave the count where it was; the Stop below is what takes it back to 0.
    QCOMPARE(f.form->App.Transport.iTimeSec, 65);
    f.Click("SpBtnStop");
    QCOMPARE(f.form->App.Transport.iTimeSec, 0);
    QCOMPARE(f.form->Ctl<QLabel>("PanelTime")->text(), QString("00:00:00"));
  }
};

QTEST_MAIN(TransportTest)
#include "transport_uitest.moc"
