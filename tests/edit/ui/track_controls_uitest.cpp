// The per-track controls of the main window drive the model: generator settings, Create
// buttons, root change, play mode, manual entry and the track channels.
#include <QLabel>
#include <functional>

#include "edit/cast.h"
#include "song/note_names.h"
#include "track_fixture.h"

using namespace qv;
using trackui::Fixture;

// Each slot is a separate test that builds its own Fixture, so no song, dialog or MIDI log carries
// over. Controls are looked up by object name, which ends in the track number for most of them. A
// test changes a control as a user or as code would, then compares the model with a copy of the
// project taken beforehand.
class TrackControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsCarryTheirNamesRangesDefaultsAndHints() {
    Fixture f;
    struct Spin {
      const char* name;
      int min, max, value;
      const char* hint;
    };
    for (const Spin& s :
         {Spin{"SpinSeq1", 1, 5, 2, "Sequence"}, Spin{"SpinDens1", -20, -1, -4, "Density"},
          Spin{"SpinDens2", -20, -1, -8, "Density"}, Spin{"SpinWidth3", 1, 17, 17, "ScaleWidth"},
          Spin{"SpinInterval4", 5, 1000, 5, "PickedInterval"}, Spin{"SpinCast2", -16, 16, -4, "CastNumber"},
          Spin{"Spin3Ch", 1, 16, 3, "MidiChannel"}, Spin{"SpinSeq9", 1, 5, 1, "Sequence"},
          Spin{"SpinDens12", -20, -1, -20, "Density"}}) {
      auto* w = f.Ctl<QSpinBox>(s.name);
      QVERIFY2(w, s.name);
      QCOMPARE(w->minimum(), s.min);
      QCOMPARE(w->maximum(), s.max);
      QCOMPARE(w->value(), s.value);
      QCOMPARE(w->toolTip(), QString(s.hint));
    }
    QCOMPARE(f.Ctl<QSpinBox>("SpinInterval1")->singleStep(), 5);
    auto* key = f.Ctl<QComboBox>("CBoxKey1");
    QCOMPARE(key->itemText(0), QString("Major"));
    QCOMPARE(key->itemText(1), QString("Minor"));
    QCOMPARE(key->currentIndex(), 1);
    auto* root = f.Ctl<QComboBox>("CBoxRoot3");
    // Entry i stands for note 12 + i, so 97 entries run from C0 (12) to C8 (108), and "D3" is
    // entry 38, note 50.
    QCOMPARE(root->count(), 97);
    QCOMPARE(root->currentText(), QString("D3"));
    QCOMPARE(root->itemText(1), QString("C0#/D0b"));
    QCOMPARE(root->itemText(61), QString("C5#/D5b"));
    QCOMPARE(root->itemText(96), QString("C8"));
    QCOMPARE(root->toolTip(), QString("Root-note"));
    auto* drum = f.Ctl<QComboBox>("CBoxDrum12");
    // Drum numbers start at 35: entry 46 is 35 + 46 = 81, and the selected 42 is entry 7.
    QCOMPARE(drum->count(), 47);
    QCOMPARE(drum->currentText(), QString("42 Closed Hi-Hat"));
    QCOMPARE(drum->itemText(46), QString("81 Open Triangle"));
    QCOMPARE(f.Ctl<QComboBox>("CBoxCast1")->itemText(2), QString("Whole cast"));
    QCOMPARE(f.Button("SpBtnSeven1")->text(), QString("7Chord"));
    QCOMPARE(f.Button("SpBtnSeven1")->toolTip(), QString("7Chord On/Off"));
    QCOMPARE(f.Button("SpBtnCreate2")->toolTip(), QString("Randomize"));
    QCOMPARE(f.Button("SpBtnReset7")->toolTip(), QString("Reset"));
    QCOMPARE(f.Button("SpBtnDiv7")->toolTip(), QString("Divide"));
    QCOMPARE(f.Button("SpBtnKeyBrd1")->toolTip(), QString("Add notes manually"));
    QCOMPARE(f.Button("SpBtnCreateBass")->toolTip(), QString("CreateBassLine"));
    QVERIFY(f.Button("SpBtnBassMode2")->isChecked());
    QVERIFY(!f.Ctl<QWidget>("CBoxUpDown1")->isVisible());
  }

  void eachGeneratorSettingSetsTheModelAndRegeneratesItsTrackAlone() {
    // One setting: the control's name for failure messages, the change to make, the track it
    // belongs to, and a check of what must then hold in the song.
    struct Row {
      const char* name;
      std::function<void(Fixture&)> change;
      int track;
      std::function<bool(const Fixture&)> model;
    };
    const Row rows[] = {
        {"SpinSeq1", [](Fixture& f) { f.Ctl<QSpinBox>("SpinSeq1")->setValue(3); }, 1,
         [](const Fixture& f) {
           // Sequence 3 repeats the boxes in threes, so box 4 equals box 1 and box 5 equals box 2.
           return f.Song().Note(1).Sequence == 3 && f.SameBoxes(1, 1, 4) && f.SameBoxes(1, 2, 5);
         }},
        {"SpinDens2", [](Fixture& f) { f.Ctl<QSpinBox>("SpinDens2")->setValue(-1); }, 2,
         [](const Fixture& f) { return f.Song().Note(2).Density == -1; }},
        {"SpinWidth3", [](Fixture& f) { f.Ctl<QSpinBox>("SpinWidth3")->setValue(12); }, 3,
         [](const Fixture& f) {
           const TNoteTrack& n = f.Song().Note(3);
           return n.ScaleWidth == 12 && n.Rndnr_1 == 8 && n.Rndnr_2 == 12;  // 12 - 7, then 12 - 4
         }},
        {"CBoxKey4", [](Fixture& f) { f.Pick("CBoxKey4", 0); }, 4,
         [](const Fixture& f) { return f.Song().Note(4).KeyIndex == 0; }},
        {"CBoxUpDown2", [](Fixture& f) { f.Pick("CBoxUpDown2", 1); }, 2,
         [](const Fixture& f) { return f.Song().Note(2).UpDown == 1; }},
        {"SpinSeq7", [](Fixture& f) { f.Ctl<QSpinBox>("SpinSeq7")->setValue(2); }, 7,
         [](const Fixture& f) { return f.Song().Beat(7).Sequence == 2 && f.SameBoxes(7, 1, 3); }},
        {"SpinDens6", [](Fixture& f) { f.Ctl<QSpinBox>("SpinDens6")->setValue(-1); }, 6,
         [](const Fixture& f) { return f.Song().Beat(6).Density == -1 && f.BeatCells(6) == 8 * 15; }},
        {"SpBtnRandom11", [](Fixture& f) { f.Button("SpBtnRandom11")->click(); }, 11,
         [](const Fixture& f) { return f.BeatCells(11) > 0; }},
    };
    for (const Row& row : rows) {
      // A new form for each row, because tracks filled by an earlier row would hide a setting that
      // generates nothing.
      Fixture f;
      const TProject before = f.Song();
      row.change(f);
      QVERIFY2(row.model(f), row.name);
      for (int t = 1; t <= kTracks; ++t) {
        if (t == row.track) {
          // The tracks start without notes or beats, so a filled cell proves that the change
          // generated something.
          QVERIFY2(IsNoteTrack(t) ? f.NoteCells(t) > 0 : f.BeatCells(t) > 0, row.name);
        } else {
          QVERIFY2(f.SameTrack(before, t), row.name);
        }
      }
      // The edit must have closed its undo bracket and armed the timer. A tick count of 0 means
      // the wait for the snapshot starts from this change.
      QVERIFY2(f.form->App.Undo.WriteUndoProj && f.form->Bracket->State().Enabled, row.name);
      QCOMPARE(f.Ticks(), 0);
    }
  }

  void aListSetFromCodeRunsNothingASpinSetFromCodeRunsItsHandler() {
    Fixture f;
    // SelectQuietly moves the list without running its handler, so nothing is generated and the
    // model keeps its old root index, 50, while the list shows 60.
    SelectQuietly(f.Ctl<QComboBox>("CBoxKey1"), 0);
    SelectQuietly(f.Ctl<QComboBox>("CBoxRoot1"), 60);
    QCOMPARE(f.NoteCells(1), 0);
    QCOMPARE(f.Song().Note(1).RootIndex, 50);
    // QSpinBox emits its change signal only when the value really changes.
    f.Ctl<QSpinBox>("SpinWidth1")->setValue(17);  // the value it holds: nothing
    QCOMPARE(f.NoteCells(1), 0);
    // The spin box clamps -30 to -20. That differs from the default -4, so the handler runs and
    // fills the track.
    f.Ctl<QSpinBox>("SpinDens1")->setValue(-30);  // brought into -20..-1
    QCOMPARE(f.Song().Note(1).Density, -20);
    QVERIFY(f.NoteCells(1) > 0);
    QCOMPARE(f.Song().Note(1).KeyIndex, 0);  // regeneration reads the list as it stands
  }

  void castControlsApplyToTheCurrentCells() {
    Fixture f;
    f.Ctl<QSpinBox>("SpinSeq1")->setValue(2);  // A B A B ...
    // This generates track 1, and the copy then serves to show which later control changes the
    // cells.
    const TProject generated = f.Song();
    // A new cast number is only stored; the cells wait until a cast mode is picked.
    f.Ctl<QSpinBox>("SpinCast1")->setValue(5);
    QCOMPARE(f.Song().Note(1).CastNumber, 5);
    QVERIFY(f.SameTrack(generated, 1));
    f.Pick("CBoxCast1", kWholeCast);
    for (int s = 1; s <= kSteps; ++s) {
      const TCell& a = f.Song().Grid.at(1, 1, s);
      const TCell& b = f.Song().Grid.at(2, 1, s);
      QCOMPARE(b.Color, a.Color);
      // The plain sum holds while no note passes 127; beyond that, folding would take off an
      // octave.
      if (a.Color == clNote) QCOMPARE(std::stoi(b.Caption), std::stoi(a.Caption) + 5);
    }
    // In layout 2 a whole cast makes box 8 another transposed copy of box 1, so it must equal box
    // 2.
    QVERIFY(f.SameBoxes(1, 2, 8));
    const TProject cast = f.Song();
    // Picking no cast does not bring the generated notes back: the cells stay as the whole cast
    // left them.
    f.Pick("CBoxCast1", kNoCast);
    QVERIFY(f.SameTrack(cast, 1));
    QVERIFY(f.form->App.Undo.WriteUndoProj);
  }

  void perTrackCreateButtons() {
    // The chord range is width - 4 but at least 1: 17 gives 13, 10 gives 6, and 4 gives 1 instead
    // of 0. Each stored range differs from the wanted one, so a button that fails to recompute it
    // is caught.
    struct Row {
      int track;
      int castMode;
      int width;
      int storedChordRange;
      int wantChordRange;
    };
    for (const Row& r :
         {Row{1, kNoCast, 17, 1, 13}, Row{2, kHalfCast, 17, 1, 13}, Row{3, kWholeCast, 10, 1, 6},
          Row{4, kNoCast, 4, 13, 1}, Row{1, kNoCast, 9, -2, 5}}) {
      Fixture f;
      const QString t = QString::number(r.track);
      SelectQuietly(f.Ctl<QComboBox>("CBoxCast" + t), r.castMode);
      // With signals on, the new width would regenerate the track and update the ranges before the
      // button is pressed, and the test would no longer show what the button does.
      f.Ctl<QSpinBox>("SpinWidth" + t)->blockSignals(true);
      f.Ctl<QSpinBox>("SpinWidth" + t)->setValue(r.width);
      f.Ctl<QSpinBox>("SpinWidth" + t)->blockSignals(false);
      f.Song().Note(r.track).Rndnr_1 = r.storedChordRange;
      const TProject before = f.Song();
      f.Press("SpBtnCreate" + t);
      const TNoteTrack& n = f.Song().Note(r.track);
      QCOMPARE(n.Rndnr_1, r.wantChordRange);
      QCOMPARE(n.Rndnr_2, r.width);
      QCOMPARE(n.CastMode, r.castMode);
      QVERIFY(f.NoteCells(r.track) > 0);
      // Box 2 is a transposed copy of box 1 here, so equal boxes would mean that the cast was not
      // applied after generating.
      if (r.castMode == kWholeCast) QVERIFY(!f.SameBoxes(r.track, 1, 2) || f.NoteCells(r.track) == 0);
      if (r.castMode == kNoCast) QVERIFY(f.SameBoxes(r.track, 1, 3));  // layout 2 untouched
      // Creating also makes this track the current channel.
      QCOMPARE(f.form->App.FChannel, r.track);
      for (int o = 1; o <= kTracks; ++o)
        if (o != r.track) QVERIFY(f.SameTrack(before, o));
    }
  }

  void songCreateButtons() {
    // Root indexes before and after, for tracks derived from track 1. Melody keeps its root if it
    // equals track 1's or lies 12 below, otherwise it takes track 1's. Chord goes 12 below track 1
    // unless that is negative: 50 gives 38, but 7 stays 7. Bass goes down by up to three octaves
    // while the index stays at 0 or more: 50 - 36 = 14, 30 - 24 = 6, 20 - 12 = 8. From 11 no
    // octave fits, and the result is 0.
    struct Row {
      const char* button;
      int root1;
      int rootBefore;  // of the derived track
      int rootAfter;
    };
    for (const Row& r : {Row{"SpBtnCreateMelody", 50, 38, 38}, Row{"SpBtnCreateMelody", 50, 50, 50},
                         Row{"SpBtnCreateMelody", 50, 45, 50}, Row{"SpBtnCreateMelody", 50, 26, 50},
                         Row{"SpBtnCreateChord", 50, 38, 38}, Row{"SpBtnCreateChord", 50, 20, 38},
                         Row{"SpBtnCreateChord", 7, 20, 7}, Row{"SpBtnCreateChord", 12, 20, 0},
                         Row{"SpBtnCreateBass", 50, 38, 14}, Row{"SpBtnCreateBass", 36, 14, 0},
                         Row{"SpBtnCreateBass", 30, 14, 6}, Row{"SpBtnCreateBass", 20, 14, 8},
                         Row{"SpBtnCreateBass", 11, 14, 0}}) {
      Fixture f;
      const QString name(r.button);
      const int derived = name.endsWith("Melody") ? 2 : name.endsWith("Chord") ? 3 : 4;
      SelectQuietly(f.Ctl<QComboBox>("CBoxRoot1"), r.root1);
      // The quiet selection does not reach the model, so the root is set in both places to start
      // them in agreement.
      f.Song().Note(1).RootIndex = r.root1;
      SelectQuietly(f.Ctl<QComboBox>(QString("CBoxRoot%1").arg(derived)), r.rootBefore);
      f.Song().Note(derived).RootIndex = r.rootBefore;
      // The other purpose is to give track 1 the key Major, which the derived track must take over
      // below.
      f.Pick("CBoxKey1", 0);  // also fills track 1
      QVERIFY(f.NoteCells(1) > 0);
      // Tracks 3 and 4 get notes first, so that the Melody button can be seen to clear them.
      for (int t : {3, 4}) f.Press(QString("SpBtnCreate%1").arg(t));
      f.Press(name);
      const QString d = QString::number(derived);
      // List and model are checked separately, since code can change one without the other.
      QVERIFY2(f.Ctl<QComboBox>("CBoxRoot" + d)->currentIndex() == r.rootAfter, r.button);
      QCOMPARE(f.Song().Note(derived).RootIndex, r.rootAfter);
      QCOMPARE(f.Song().Note(derived).KeyIndex, 0);
      QCOMPARE(f.Ctl<QComboBox>("CBoxKey" + d)->currentIndex(), 0);
      QVERIFY(f.NoteCells(derived) > 0);
      for (int b = 1; b <= kBoxes; ++b)
        for (int s = 2; s <= kSteps; s += 2) QVERIFY(f.Song().Grid.at(b, derived, s).Color != clNote);
      // The current channel ends at 4 whichever of the three buttons was pressed.
      QCOMPARE(f.form->App.FChannel, 4);
      QVERIFY(f.form->App.Undo.WriteUndoProj);
      QCOMPARE(f.Ticks(), 0);
      if (derived == 2) {
        QCOMPARE(f.NoteCells(3), 0);
        QCOMPARE(f.NoteCells(4), 0);
        // Melody and Chord also set their track's volume to 80, which the slider holds as -80.
        QCOMPARE(f.Ctl<QSlider>("TrackBarVol2")->value(), -80);
        QCOMPARE(f.Song().Note(2).VolumePos, -80);
      }
      if (derived == 3) {
        QVERIFY(f.Song().Note(3).Chords);
        QCOMPARE(f.Ctl<QSlider>("TrackBarVol3")->value(), -80);
        QCOMPARE(f.Song().Note(3).VolumePos, -80);
      }
    }
  }

  void createChordLeavesAChordTrackInChordMode() {
    Fixture f;
    f.Press("SpBtnCreate1");
    // Track 3 starts in chord mode, so a button that toggled the mode instead of setting it would
    // fail here.
    QVERIFY(f.Song().Note(3).Chords);
    f.Press("SpBtnCreateChord");
    QVERIFY(f.Song().Note(3).Chords);
    QCOMPARE(f.Button("SpBtnMode3")->property("Glyph").toString(), QString("Chord.bmp"));
  }

  void rootChangeTransposesAtTheRangeEnds() {
    Fixture f;
    // Writes a note straight into track 1, past the controls, so its exact number is known and no
    // undo or generation runs.
    auto put = [&](int box, int step, int note) {
      TCell& c = f.Song().Grid.at(box, 1, step);
      c = TCell{clNote, std::to_string(note), NoteName(note)};
    };
    put(1, 1, 62);
    put(1, 2, 66);
    // Notes close to both ends of the range, to make the moves below fold.
    put(3, 5, 127);
    put(8, 16, 13);
    f.Song().Grid.at(2, 1, 4) = TCell{clSelected, "70", "A4# / B4b"};
    f.Song().Note(1).Keys[3] = 1;
    const TProject before = f.Song();
    f.Pick("CBoxRoot1", 53);  // "D4" to "F4"
    // Returns a copy of the cell as it is at the time of the call, so it can be reused after each
    // move.
    auto at = [&](int box, int step) { return f.Song().Grid.at(box, 1, step); };
    QCOMPARE(at(1, 1).Caption, std::string("65"));
    QCOMPARE(at(1, 1).Hint, std::string("F4"));
    QCOMPARE(at(1, 2).Caption, std::string("69"));
    QCOMPARE(at(3, 5).Caption, std::string("118"));  // 130 folded an octave down
    QCOMPARE(at(8, 16).Caption, std::string("16"));
    QCOMPARE(at(2, 4).Caption, std::string("70"));  // only Note cells move
    QCOMPARE(f.Song().Note(1).Keys[3], 1);
    for (int t = 2; t <= kTracks; ++t) QVERIFY(f.SameTrack(before, t));
    // The shift is measured from the previously picked root, 53, not from the original 50, so the
    // moves add up: 62 became 65 and now 53.
    f.Pick("CBoxRoot1", 41);                         // down 12
    QCOMPARE(at(8, 16).Caption, std::string("16"));  // 4 folded up
    QCOMPARE(at(1, 1).Caption, std::string("53"));
    QCOMPARE(at(1, 2).Hint, std::string("A3"));
    // One step up from 41, which takes 53 to 54.
    f.Pick("CBoxRoot1", 42);
    QCOMPARE(at(1, 1).Hint, std::string("F3# / G3b"));
    // The same four notes are left after three moves: none was lost or added.
    QCOMPARE(f.NoteCells(1), 4);
  }

  void rootChangeOfATrackWithoutNotesGeneratesItAfresh() {
    Fixture f;
    // A Stop is not a note, so the track still counts as empty and a new root generates it instead
    // of transposing.
    f.Song().Grid.at(2, 2, 3).Color = clStop;
    f.Pick("CBoxRoot2", 60);
    QCOMPARE(f.Song().Note(2).RootIndex, 60);
    QVERIFY(f.NoteCells(2) > 0);
    for (int b = 1; b <= kBoxes; ++b)
      for (int s = 1; s <= kSteps; ++s) {
        const TCell& c = f.Song().Grid.at(b, 2, s);
        // Root index 60 is note 72, and no generated note may lie below it.
        if (c.Color == clNote) QVERIFY(std::stoi(c.Caption) >= 72);
      }
    // The channel must be silenced before anything else is sent, or a note that sounds while its
    // cell is replaced could hang.
    QCOMPARE(f.midi.sent.front(), std::string("off 2"));
  }

  void playModeAndSeventh() {
    Fixture f;
    for (int t = 1; t <= 4; ++t) QCOMPARE(f.Song().Note(t).Chords, t == 3);
    // A channel other than the track's own, to tell which of the two each button makes current.
    f.Ctl<QSpinBox>("SpinEditCh")->setValue(9);
    // A seventh needs a chord, so this press must switch on chord mode as well.
    f.Press("SpBtnSeven2");
    QVERIFY(f.Song().Note(2).Chords && f.Song().Note(2).Seven);
    QVERIFY(f.Button("SpBtnSeven2")->isChecked());
    QCOMPARE(f.Button("SpBtnMode2")->property("Glyph").toString(), QString("Chord.bmp"));
    QCOMPARE(f.form->App.FChannel, 2);
    const TProject before = f.Song();
    // Leaving chord mode must drop the seventh too. Unlike the seventh button, this one sets the
    // current channel to the number in SpinEditCh.
    f.Press("SpBtnMode2");
    QVERIFY(!f.Song().Note(2).Chords && !f.Song().Note(2).Seven);
    QVERIFY(!f.Button("SpBtnSeven2")->isChecked());
    QCOMPARE(f.Button("SpBtnMode2")->property("Glyph").toString(), QString("ChordNot.bmp"));
    QCOMPARE(f.form->App.FChannel, 9);
    QVERIFY(f.SameTrack(before, 2));
    // Two presses switch the seventh on and off again, and the second must leave chord mode on.
    f.Press("SpBtnSeven3");
    f.Press("SpBtnSeven3");
    QVERIFY(f.Song().Note(3).Chords && !f.Song().Note(3).Seven);
    f.Ctl<QSpinBox>("SpinInterval1")->setValue(300);
    QCOMPARE(f.Song().Note(1).PickedInterval, 300);
    // The handler is called directly with the track number; it puts the interval back to 5, the
    // spin box's minimum.
    f.form->Tracks().SpinInterval1DblClick(1);
    QCOMPARE(f.Ctl<QSpinBox>("SpinInterval1")->value(), 5);
    QCOMPARE(f.Song().Note(1).PickedInterval, 5);
  }

  void manualEntryIsOneTrackAtATimeWithItsWarning() {
    Fixture f;
    // Playback is started first so that the next press can be seen to stop it.
    f.form->Transport().SpBtnPlayClick();
    f.Press("SpBtnKeyBrd1");
    QVERIFY(!f.form->Playing());
    QVERIFY(f.Button("SpBtnKeyBrd1")->isChecked());
    // Choosing track 2 must release track 1's button, restore its picture and clear its model
    // flag.
    f.Press("SpBtnKeyBrd2");
    QVERIFY(!f.Button("SpBtnKeyBrd1")->isChecked());
    QCOMPARE(f.Button("SpBtnKeyBrd1")->property("Glyph").toString(), QString("KeyBNot.bmp"));
    QCOMPARE(f.Button("SpBtnKeyBrd2")->property("Glyph").toString(), QString("Vel.bmp"));
    QVERIFY(f.Song().Note(2).ManualEntry && !f.Song().Note(1).ManualEntry);
    QCOMPARE(
        f.dialogs.shown.back(),
        std::string(
            "Manually note adding selected. The program will clear all notes from track 2 when starting."));
    // Switching manual entry off must show no further message, so the count is kept for
    // comparison.
    const size_t messages = f.dialogs.shown.size();
    f.Press("SpBtnReset5");  // an edit, so that the count runs
    // Four ticks go past the third, where the snapshot is due. If the next press counted as an
    // edit, the count would fall back to 0 instead of staying at 4.
    for (int i = 0; i < 4; ++i) f.Tick();
    f.Press("SpBtnKeyBrd2");
    QCOMPARE(f.dialogs.shown.size(), messages);
    for (int t = 1; t <= 4; ++t) QVERIFY(!f.Song().Note(t).ManualEntry);
    QCOMPARE(f.Ticks(), 4);  // no undo step of its own
  }

  void channelRefreshSilencesEveryChannelTwiceAndShowsTheProgram() {
    Fixture f;
    // Channels is indexed from 0, so entry 2 belongs to the third channel.
    f.Song().Channels[2].Instr = 40;
    f.Ctl<QSpinBox>("Spin3Ch")->setValue(5);  // the spin's value plays no part
    // The whole message log is compared, so order matters and an extra message fails the test:
    // channels 1 to 16 in turn, twice, 32 messages.
    std::vector<std::string> want;
    for (int round = 0; round < 2; ++round)
      for (int c = 1; c <= 16; ++c) want.push_back("off " + std::to_string(c));
    QCOMPARE(f.midi.sent, want);
    // The sweep leaves the current channel at the last one it silenced.
    QCOMPARE(f.form->App.FChannel, 16);
    // The label shows the program stored for channel 3, though the spin box reads 5.
    QCOMPARE(f.Ctl<QLabel>("PanelInstr3")->text(), QString::fromStdString(InstrArray()[40]));
    QTest::keyClick(f.Ctl<QSpinBox>("Spin3Ch"), Qt::Key_Up);
    QCOMPARE(f.Ctl<QSpinBox>("Spin3Ch")->value(), 5);  // typed keys are refused
  }
};

QTEST_MAIN(TrackControlsTest)
#include "track_controls_uitest.moc"
