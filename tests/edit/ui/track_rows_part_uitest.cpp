// The track rows made on their own, without the main window: what they ask of the window goes
// through their host, and the song they are given is the one they edit.
#include <QHBoxLayout>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <string>

#include "edit/box_clipboard.h"
#include "edit/edit_bracket.h"
#include "edit/ui/track_rows_part.h"
#include "grid/position_row.h"
#include "scripted_dialogs.h"
#include "song/random.h"
#include "track_fixture.h"
#include "window/app_state.h"
#include "fake_window_context.h"
#include "window/ui/window_context.h"

using namespace qv;

namespace {


// Counts the calls the rows make on their window and does nothing else with them, so a test can
// tell which way a request took, for example PressStop from Stop.
class FakeHost : public ITrackRowsHost {
 public:
  trackui::RecordingMidiOut midi;
  // Differs from the channels of the tracks pressed in these tests, so a message on 7 can only
  // have come from this value.
  int keyboardChannel = 7;
  int stopPresses = 0, stops = 0, restarts = 0, captionsCleared = 0, undoTexts = 0, mixes = 0;
  std::string sampleFolder = "/samples", remembered;
  IMWMIDIOut* MidiOut() override { return &midi; }
  void SaveUndoText() override { ++undoTexts; }
  void ApplyMixerGains() override { ++mixes; }
  int KeyboardChannel() override { return keyboardChannel; }
  void ClearNoteCaption() override { ++captionsCleared; }
  void PressStop() override { ++stopPresses; }
  void Stop() override { ++stops; }
  void RestartSongFromTop() override { ++restarts; }
  std::string SampleDialogFolder() override { return sampleFolder; }
  void RememberSampleFolder(const std::string& path) override { remembered = path; }
};

// The part is declared last because it is built from the members above it, which must exist before
// it and outlive it.
struct Rows {
  qvtest::FakeWindowContext context;
  FakeHost host;
  TMtRandom rng{20261217};
  TBoxClipboard clipboard;
  TPositionRow positions;
  TTrackRowsPart part{context, host, rng, clipboard};

  Rows() {
    part.BuildCells(&context.window, positions);
    // A child of the window, so Qt deletes it with the window and Button finds the controls inside
    // it.
    auto* song = new QWidget(&context.window);
    auto* layout = new QHBoxLayout(song);
    part.BuildCreateButtons(song, layout);
    part.BuildCreateModes(song, layout);
    for (int t = 1; t <= kTracks; ++t) part.BuildRow(&context.window, t);
    // Forgets anything sent while the rows were being built.
    host.midi.sent.clear();
  }
  QToolButton* Button(const QString& name) { return context.window.findChild<QToolButton*>(name); }
};

}  // namespace

class TrackRowsPartTest : public QObject {
  Q_OBJECT

 private slots:
  void manualEntryStopsThroughTheStopButtonAndKeepsOneTrack() {
    Rows r;
    r.Button("SpBtnKeyBrd2")->click();
    QCOMPARE(r.host.stopPresses, 1);
    // The stop goes through the window's Stop button, which the host counts apart from a direct
    // Stop.
    QCOMPARE(r.host.stops, 0);
    QVERIFY(r.context.song.Note(2).ManualEntry);
    QCOMPARE(r.context.dialogs.shown.size(), size_t{1});
    r.Button("SpBtnKeyBrd3")->click();
    QCOMPARE(r.host.stopPresses, 2);
    // Turning manual entry on for track 3 turns it off for track 2, in the song as well as on the
    // button.
    QVERIFY(!r.context.song.Note(2).ManualEntry);
    QVERIFY(r.context.song.Note(3).ManualEntry);
    QVERIFY(!r.Button("SpBtnKeyBrd2")->isChecked());
  }

  void playModeGivesTheChannelBackToTheKeyboardPanel() {
    Rows r;
    r.Button("SpBtnMode1")->click();
    // Notes on the track's own channel 1 are silenced first, then the controllers of the
    // keyboard's channel 7 are reset, and 7 becomes the current channel.
    QCOMPARE(r.host.midi.sent, (std::vector<std::string>{"off 1", "reset 7"}));
    QCOMPARE(r.context.app.FChannel, 7);
  }

  void clearingANoteTrackClearsTheNoteCaptionOnly() {
    Rows r;
    r.Button("SpBtnReset5")->click();
    // Track 5 is a beat track, so its Reset leaves the note caption alone; Divide of note track 2
    // clears it.
    QCOMPARE(r.host.captionsCleared, 0);
    r.Button("SpBtnDiv2")->click();
    QCOMPARE(r.host.captionsCleared, 1);
    // The list covers both presses, so it also shows that the beat track's Reset sent nothing.
    QCOMPARE(r.host.midi.sent, (std::vector<std::string>{"off 2"}));
  }

  void theWaveDialogStartsInTheWindowsSampleFolderAndRemembersTheChoice() {
    Rows r;
    const std::string missing = "/nonexistent/kick.wav";
    r.context.dialogs.files.push_back(missing);
    r.Button("SpBtnOpen6")->click();
    QCOMPARE(r.context.dialogs.startFolders, (std::vector<std::string>{"/samples"}));
    // The choice is remembered even though the file turns out to be missing.
    QCOMPARE(r.host.remembered, missing);
    QVERIFY(r.context.song.Beat(6).WavFile.empty());  // the file is not there: the track keeps its drum
    // Neither counter can go below zero, so a sum of 0 means that neither call was made.
    QCOMPARE(r.host.restarts + r.host.stops, 0);
  }

  void soloOfATrackRowShowsEveryButtonAndTheGains() {
    Rows r;
    r.Button("SpBtnSolo3")->click();
    QVERIFY(r.Button("SpBtnSolo3")->isChecked());
    QVERIFY(!r.Button("SpBtnSolo4")->isChecked());
    QVERIFY(r.host.mixes > 0);
  }
};

QTEST_MAIN(TrackRowsPartTest)
#include "track_rows_part_uitest.moc"
