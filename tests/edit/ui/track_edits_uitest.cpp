// Edits of the track rows through the window: the change timer's quiet ticks, Reset and
// Divide, Solo and Mute, box drag-and-drop with the mouse, and the beat tracks' controls.
#include <sndfile.h>

#include <QLabel>
#include <QToolButton>
#include <vector>

#include "edit/beat_track.h"
#include "edit/solo_mute.h"
#include "song/note_names.h"
#include "track_fixture.h"

using namespace qv;
using trackui::Fixture;

namespace {

// Writes the cell straight into the song, past the window's controls. The caption is the number as
// text and the hint its name: 60 gives "60" and "C4".
void Note(TProject& p, int box, int track, int step, int note) {
  p.Grid.at(box, track, step) = TCell{clNote, std::to_string(note), NoteName(note)};
}

// The middle of a box's title band: its panel's own surface.
QPoint Surface(const Fixture& f, int track, int box) {
  // The point lies 20 pixels in from the right edge and 4 below the top, in the coordinates of
  // CellGrid, which is the widget that gets the mouse events.
  const QRect r = f.form->CellGrid->boxRect(track, box);
  return QPoint(r.left() + r.width() - 20, r.top() + 4);
}

// Presses at one point, moves halfway, then on to the target and releases there. The callback runs
// after the first move and before the release, so whatever it changes happens while the drag is
// under way.
void Drag(Fixture& f, QPoint from, QPoint to, const std::function<void()>& during = {}) {
  QWidget* grid = f.form->CellGrid;
  QTest::mousePress(grid, Qt::LeftButton, {}, from);
  QTest::mouseMove(grid, (from + to) / 2);
  if (during) during();
  QTest::mouseMove(grid, to);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
}

}  // namespace

// Each slot opens a Fixture of its own, so no song, timer count or recorded message carries over
// from one test to the next.
class TrackEditsTest : public QObject {
  Q_OBJECT

 private slots:
  void aBurstOfEditsBecomesOneSnapshotOnTheThirdQuietTick() {
    Fixture f;
    Note(f.Song(), 1, 2, 1, 60);  // a used cell that Reset of track 1 leaves
    // Lowered by hand, so that finding it raised later can only come from the tick that takes the
    // snapshot.
    f.form->App.ProjChange = false;
    f.Press("SpBtnReset1");
    QVERIFY(f.form->App.Undo.WriteUndoProj);
    f.Tick();
    f.Tick();
    QCOMPARE(f.Ticks(), 2);
    f.Press("SpBtnDiv3");  // restarts the count
    QCOMPARE(f.Ticks(), 0);
    // The two ticks counted before Divide no longer matter: these two bring the count to 2 again,
    // one short of the snapshot.
    f.Tick();
    f.Tick();
    QVERIFY(!f.form->App.ProjChange);
    f.Tick();
    QVERIFY(f.form->App.ProjChange);  // the snapshot tick recomputed it
    f.form->App.ProjChange = false;
    // The count does not stop at the snapshot: 3 and five more ticks make 8, and the flag lowered
    // above must stay down through all of them.
    for (int i = 0; i < 5; ++i) f.Tick();
    QCOMPARE(f.Ticks(), 8);
    QVERIFY(!f.form->App.ProjChange);  // no second snapshot for the same edit
  }

  void aTickWhileAnEditIsOpenHoldsTheCount() {
    Fixture f;
    f.Press("SpBtnReset2");
    // Two quiet ticks leave the count one short of a snapshot, so a tick that was wrongly counted
    // inside the scope would show.
    f.Tick();
    f.Tick();
    {
      TEditScope scope(*f.form->Bracket);
      f.Tick();  // held: no count
      QCOMPARE(f.Ticks(), 2);
      // The press opens and closes an edit of its own inside the scope. Only the close of the
      // outer one may raise WriteUndoProj, so the flag still reads false here.
      f.Press("SpBtnCreateBass");  // nested brackets stay one edit
      QVERIFY(!f.form->App.Undo.WriteUndoProj);
    }
    QVERIFY(f.form->App.Undo.WriteUndoProj);
    // Closing the outer edit starts the quiet time afresh: the 2 ticks from before it are dropped.
    QCOMPARE(f.Ticks(), 0);
  }

  void anExceptionInsideAnEditStillClosesTheBracket() {
    Fixture f;
    try {
      TEditScope scope(*f.form->Bracket);
      // Unwinding the stack destroys the scope, and its destructor closes the bracket before the
      // handler is entered.
      throw std::runtime_error("edit failed");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(f.form->App.Undo.WriteUndoProj);
  }

  void resetAndDivide() {
    Fixture f;
    f.Press("SpBtnCreate1");
    // A key set by hand must outlive Reset, which empties the cells of the track but leaves its
    // Keys alone.
    f.Song().Note(1).Keys[5] = 1;
    const StepKeys keys = f.Song().Note(1).Keys;
    f.Press("SpBtnDiv1");
    for (int b = 1; b <= kBoxes; ++b)
      for (int s = 2; s <= kSteps; s += 2) QCOMPARE(f.Song().Grid.at(b, 1, s).Color, clEmptyOdd);
    // Drops what the earlier presses sent, so the list compared below holds the messages of Reset
    // alone.
    f.midi.sent.clear();
    f.Press("SpBtnReset1");
    QCOMPARE(f.NoteCells(1), 0);
    QVERIFY(f.Song().Grid.at(4, 1, 3).Caption.empty());
    QVERIFY(f.Song().Note(1).Keys == keys);
    // Resetting a note track sends exactly one message, all notes off on its own channel.
    QCOMPARE(f.midi.sent, std::vector<std::string>{"off 1"});
    // Fills the beat track first, so that Reset has something to clear.
    f.Press("SpBtnRandom8");
    f.midi.sent.clear();
    f.Press("SpBtnReset8");
    QCOMPARE(f.BeatCells(8), 0);
    QVERIFY(f.midi.sent.empty());  // beat tracks are not silenced
  }

  void soloAndMuteButtons() {
    Fixture f;
    // Solo of 5 takes over from Solo of 3, while Mute of 7 stays set underneath and counts again
    // once no track is soloed.
    f.Press("SpBtnSolo3");
    f.Press("SpBtnMute7");
    f.Press("SpBtnSolo5");
    QVERIFY(f.Button("SpBtnSolo5")->isChecked());
    QVERIFY(!f.Button("SpBtnSolo3")->isChecked());
    QCOMPARE(f.Button("SpBtnSolo5")->property("Glyph").toString(), QString("Solo.bmp"));
    QCOMPARE(f.Button("SpBtnSolo3")->property("Glyph").toString(), QString("SoloNot.bmp"));
    TTrackLevels v = TrackVolumes(f.Song());
    // The soloed track keeps the volume its slider stands for; the others, track 0 included, go to
    // zero.
    QCOMPARE(v.TrVol[5], SliderVolume(f.Ctl<QSlider>("TrackBarVol5")->value()));
    QCOMPARE(v.TrVol[3], 0);
    QCOMPARE(v.Tr0Vol, 0.0);
    f.Press("SpBtnMute5");  // Mute of the soloed track releases its Solo
    QVERIFY(!f.Button("SpBtnSolo5")->isChecked());
    QCOMPARE(f.Button("SpBtnMute5")->property("Glyph").toString(), QString("Muted.bmp"));
    v = TrackVolumes(f.Song());
    QCOMPARE(v.TrVol[5], 0);
    QCOMPARE(v.TrVol[7], 0);  // muted before, muted still
    // With the last Solo released, track 3 sounds again, since it was silenced by the Solo of 5
    // and not by a Mute.
    QVERIFY(v.TrVol[3] > 0);
    // Track 0 follows the same rules: its Solo releases its own Mute and silences the other
    // tracks.
    f.Press("SpBtnMute0");
    f.Press("SpBtnSolo0");
    QVERIFY(!f.Button("SpBtnMute0")->isChecked());
    QVERIFY(f.Button("SpBtnSolo0")->isChecked());
    QVERIFY(TrackVolumes(f.Song()).Tr0Vol > 0);
    QCOMPARE(TrackVolumes(f.Song()).TrVol[3], 0);
    QCOMPARE(f.Ticks(), 0);
  }

  void volumeSliderSetsTheModelAndItsHint() {
    Fixture f;
    // The song keeps the slider's negative position as it is, while the track's volume is the
    // positive number: -63 gives 63, shown as 50 in the hint.
    f.Ctl<QSlider>("TrackBarVol6")->setValue(-63);
    QCOMPARE(f.Song().Beat(6).VolumePos, -63);
    QCOMPARE(f.Ctl<QSlider>("TrackBarVol6")->toolTip(), QString("50"));
    QCOMPARE(TrackVolumes(f.Song()).TrVol[6], 63);
  }

  void draggingABoxPastesTheBoxAsItStoodWhenTheDragStarted() {
    Fixture f;
    QTest::qWait(20);  // rows placed
    Note(f.Song(), 2, 1, 1, 60);
    Note(f.Song(), 2, 1, 5, 64);
    f.Song().Grid.at(2, 1, 9).Color = clStop;
    f.Song().Note(4).Keys.fill(1);
    // An edit of the source box while the pointer is over it, before the drag: it is carried.
    QTest::mouseMove(f.form->CellGrid, Surface(f, 1, 2));
    // A click on an empty cell marks it clSelected. It comes before the button goes down for the
    // drag, so the mark belongs to the captured box.
    QTest::mouseClick(f.form->CellGrid, Qt::LeftButton, {},
                      f.form->CellGrid->cellRect(CellIndex(2, 1, 3)).center());
    QCOMPARE(f.Song().Grid.at(2, 1, 3).Color, clSelected);
    // An edit of the source box during the drag (a note from a MIDI input): it is not.
    Drag(f, Surface(f, 1, 2), Surface(f, 4, 6), [&] { Note(f.Song(), 2, 1, 7, 70); });
    const auto at = [&](int box, int track, int step) { return f.Song().Grid.at(box, track, step); };
    QCOMPARE(at(6, 4, 1).Caption, std::string("60"));
    QCOMPARE(at(6, 4, 1).Hint, std::string("C4"));
    QCOMPARE(at(6, 4, 5).Color, clNote);
    QCOMPARE(at(6, 4, 3).Color, clSelected);
    QCOMPARE(at(6, 4, 9).Color, clStop);
    // Step 7 of the source got its note 70 only after the capture, so the paste brings the empty
    // cell that stood there before.
    QCOMPARE(at(6, 4, 7).Color, clEmptyEven);  // Empty takes track 4's shade
    // Keys counts steps from 0, 16 to a box, so box 6 starts at (6 - 1) * 16 = 80. The 1 put there
    // before the drag is still present after the paste.
    QCOMPARE(f.Song().Note(4).Keys[5 * 16], 1);
    QVERIFY(f.form->App.Undo.WriteUndoProj);
    QCOMPARE(f.Ticks(), 0);
    // A paste uses the clipboard up, so a further drop needs a new capture.
    QVERIFY(!f.form->BoxClipboard.Tr1_4);
  }

  void dropsThatPasteNothing() {
    Fixture f;
    // Lets the event loop lay out the rows; Surface reads box rectangles, which are of use only
    // once the rows are placed.
    QTest::qWait(20);
    Note(f.Song(), 1, 2, 1, 62);
    f.Song().Grid.at(1, 5, 1).Color = clBeat;
    // A full copy of the song, against which SameTrack later compares the tracks that must not
    // change.
    const TProject before = f.Song();
    Drag(f, Surface(f, 2, 1), Surface(f, 5, 3));  // a note box on a beat track
    QVERIFY(f.SameTrack(before, 5));
    QVERIFY(f.form->BoxClipboard.Tr1_4);  // stays armed for a note track
    Drag(f, Surface(f, 5, 1), f.form->CellGrid->cellRect(CellIndex(3, 6, 2)).center());  // on a cell
    QVERIFY(f.SameTrack(before, 6));
    QVERIFY(f.form->BoxClipboard.Tr5_12);
    // The same source box dropped on the title band of another beat track does paste, which shows
    // that the refusals above came from the target.
    Drag(f, Surface(f, 5, 1), Surface(f, 12, 8));
    QCOMPARE(f.Song().Grid.at(8, 12, 1).Color, clBeat);
    // Calls the drop handler directly. The paste into track 12 has used the capture up, so track
    // 11 must stay as it was.
    f.form->Tracks().GBoxTr1_1DragDrop(11, 1);  // a second drop without a new capture
    QVERIFY(f.SameTrack(before, 11));
  }

  void drumSoundSetsTheKeyAndSendsNothing() {
    Fixture f;
    for (int t = 5; t <= 12; ++t) QCOMPARE(DrumKey(f.Song().Beat(t)), 30 + t);
    f.Pick("CBoxDrum9", 46);
    // The key is 35 plus the index in the list: 35 + 46 = 81. In the same way index 1 of track 6
    // gives 36.
    QCOMPARE(DrumKey(f.Song().Beat(9)), 81);
    QVERIFY(f.midi.sent.empty());
  }

  void waveSoundOpensOnlyAReadableWav() {
    Fixture f;
    const auto bad = f.dir / "broken.wav";
    qvtest::WriteFile(bad, "not a sound");
    // The scripted answers are taken in order, one for each press: first the missing file, then
    // the damaged one.
    f.dialogs.files = {(f.dir / "missing.wav").string(), bad.string()};
    f.Press("SpBtnOpen6");
    f.Press("SpBtnOpen6");
    // Each press leaves two entries, the file dialog and the message after it, so the messages
    // stand at 1 and 3.
    QCOMPARE(f.dialogs.shown.size(), size_t(4));
    QCOMPARE(f.dialogs.shown[1], std::string("File name not exists!"));
    QCOMPARE(f.dialogs.offeredFilters.back(), std::string("Wave File (*.wav)"));
    QVERIFY(f.dialogs.shown[3].find("could not be read as a WAV sound") != std::string::npos);
    // A refused file leaves the track as it was: no wave, drum 1 still chosen and the drum list
    // still usable.
    QVERIFY(f.Song().Beat(6).WavFile.empty());
    QCOMPARE(f.Song().Beat(6).DrumIndex, 1);
    QVERIFY(f.Ctl<QComboBox>("CBoxDrum6")->isEnabled());

    const auto good = f.dir / "clap.wav";
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(good.c_str(), SFM_WRITE, &info);
    QVERIFY(file);
    short samples[64] = {};
    sf_write_short(file, samples, 64);
    // The file has to be closed before the press below, because closing completes the header and
    // flushes the samples.
    sf_close(file);
    f.dialogs.files = {good.string()};
    f.Press("SpBtnOpen6");
    QCOMPARE(f.Song().Beat(6).WavFile, good.string());
    // A wave takes the place of the drum, so the list shows no choice and is disabled. Closing the
    // wave brings the old drum back, key 35 + 1 = 36.
    QCOMPARE(f.Ctl<QComboBox>("CBoxDrum6")->currentIndex(), -1);
    QVERIFY(!f.Ctl<QComboBox>("CBoxDrum6")->isEnabled());
    QCOMPARE(f.Ctl<QLabel>("PanelWave6")->text(), QString("clap.wav"));
    f.Press("SpBtnClose6");
    QVERIFY(f.Song().Beat(6).WavFile.empty());
    QCOMPARE(DrumKey(f.Song().Beat(6)), 36);
    QVERIFY(f.Ctl<QComboBox>("CBoxDrum6")->isEnabled());
    QCOMPARE(f.Ctl<QToolButton>("SpBtnOpen6")->toolTip(), QString("OpenAudioFile"));
    QCOMPARE(f.Ctl<QToolButton>("SpBtnClose6")->toolTip(), QString("CloseAudioFile"));

    // Busy: refused before the dialog.
    f.form->App.Progress = true;
    f.dialogs.shown.clear();
    f.dialogs.files = {good.string()};
    f.Press("SpBtnOpen7");
    // The busy message is the single entry, so no file dialog came up before it.
    QCOMPARE(f.dialogs.shown, std::vector<std::string>{"Quintavel is busy, please try again later."});
    QVERIFY(f.Song().Beat(7).WavFile.empty());
    f.form->App.Progress = false;
    f.dialogs.files.clear();

    // A beat track holds short samples: a minute and a second of silence is refused.
    const auto longWav = f.dir / "long.wav";
    // Starts from zeros again, so nothing left over from the first file reaches this one.
    info = SF_INFO{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    file = sf_open(longWav.c_str(), SFM_WRITE, &info);
    QVERIFY(file);
    // 61 seconds at 8000 samples a second make 488000 mono samples, one second over the limit; the
    // low rate keeps the file small.
    std::vector<short> silence(61 * 8000);
    sf_write_short(file, silence.data(), static_cast<sf_count_t>(silence.size()));
    sf_close(file);
    f.dialogs.shown.clear();
    f.dialogs.files = {longWav.string()};
    f.Press("SpBtnOpen7");
    QVERIFY2(f.dialogs.shown.back().find("longer than 60 seconds") != std::string::npos, f.dialogs.shown.back().c_str());
    QVERIFY(f.Song().Beat(7).WavFile.empty());
  }
};

// Supplies main with a QApplication, which the widgets need. The .moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TrackEditsTest)
#include "track_edits_uitest.moc"
