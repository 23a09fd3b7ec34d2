// Track 0's part on its own, with a fake host and context: what it hands to the rest of the
// window when a file opens, closes or is chosen while the song plays, where the beat tracks'
// buttons go, and what the drum balance sends.
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../audio_fixtures.h"
#include "audio/io/audio_engine.h"
#include "audio/ui/track0_part.h"
#include "edit/edit_bracket.h"
#include "midi/midi_out.h"
#include "scripted_dialogs.h"
#include "song/song_types.h"
#include "temp_dir.h"
#include "window/app_state.h"
#include "fake_window_context.h"
#include "window/ui/window_context.h"

using namespace qv;

namespace {



// Keeps the pan messages only, as (channel, value) in the order sent; other MIDI messages are
// dropped, so they can't disturb a comparison of the whole list.
class TPanLog final : public IMWMIDIOut {
 public:
  std::vector<std::pair<int, int>> pans;
  void SendNoteOn(TMIDIChannel, int, int) override {}
  void SendNoteOff(TMIDIChannel, int, int) override {}
  void SendProgramChange(TMIDIChannel, int) override {}
  void SendChannelVolumeChange(TMIDIChannel, int) override {}
  void SendPanChange(TMIDIChannel channel, int value) override { pans.emplace_back(channel, value); }
  void SendModulationWheelChangeHR(TMIDIChannel, int) override {}
  void SendPitchWheelChange(TMIDIChannel, int) override {}
  void ResetAllControllers(TMIDIChannel) override {}
  void SwitchAllNotesOff(TMIDIChannel) override {}
};

// Records every call as one line: its name, and its argument after a colon.
class TFakeHost final : public ITrack0Host {
 public:
  // The tests read this list in order as well as by content: its last entry, the position of one
  // call before another, or the exact whole.
  std::vector<std::string> calls;
  // Not owned. It stays null until the fixture points it at its own log.
  TPanLog* midi = nullptr;
  // Leaves no line in the log, nor do AudioDialogFolder and MidiOut, so an exact comparison of the
  // calls says nothing about these three.
  void OpenPendingStream() override {}
  void OpenWave(int track) override { calls.push_back("OpenWave:" + std::to_string(track)); }
  void CloseWave(int track) override { calls.push_back("CloseWave:" + std::to_string(track)); }
  void StopSong() override { calls.push_back("StopSong"); }
  void StopReset() override { calls.push_back("StopReset"); }
  void ShowNoteTracks() override { calls.push_back("ShowNoteTracks"); }
  void ShowVolumeHint(int track) override { calls.push_back("ShowVolumeHint:" + std::to_string(track)); }
  std::string AudioDialogFolder() override { return "/start"; }
  void RememberAudioFolder(const std::string& path) override { calls.push_back("RememberAudioFolder:" + path); }
  IMWMIDIOut* MidiOut() override { return midi; }
  void LoadTimingFor(const std::string& path) override { calls.push_back("LoadTimingFor:" + path); }
  void LyricsAudioClosed() override { calls.push_back("LyricsAudioClosed"); }
  void LyricsAudioEnded() override { calls.push_back("LyricsAudioEnded"); }
  // Matches the whole line, argument included, and tells neither how often nor when the call came.
  bool Called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

// The part is declared last and so destroyed first, while the context, host, MIDI log and graph it
// was given still exist. The graph likewise goes before the synth it was built on.
struct Fixture {
  qvtest::TempDir dir;
  TEmbeddedSynth synth{""};
  TAudioEngine graph{synth};
  qvtest::FakeWindowContext context;
  TFakeHost host;
  TPanLog midi;
  std::unique_ptr<TTrack0Part> part;

  Fixture() {
    graph.PrepareOffline(256);
    host.midi = &midi;
    part = std::make_unique<TTrack0Part>(context, host, &graph);
    // A child of the window, which deletes it.
    auto* beats = new QFrame(&context.window);
    part->BuildAudioPanel(&context.window);
    part->BuildEqPanel(&context.window);
    part->BuildDrumBalance(beats);
    part->Init();
    // Drops whatever the set-up recorded, so a test can compare the complete list with the calls
    // of its own clicks.
    host.calls.clear();
  }
  // Writes 60000 stereo frames at 44100 Hz, about 1.4 seconds: above the 50000 frames below which
  // an audio file is refused as too short.
  std::string Tone(const char* name) {
    const auto path = dir / name;
    qvtest::WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, qvtest::Sine(1000, 44100, 60000, 2));
    return path.string();
  }
  template <class W>
  W* Ctl(const char* name) {
    // Null when no child has both this name and this type, so a renamed control crashes a test
    // that doesn't check the pointer first.
    return context.window.findChild<W*>(name);
  }
};

}  // namespace

class Track0PartTest : public QObject {
  Q_OBJECT

 private slots:
  void anOpenedFileIsHandedToTheLyricsAndTheTransport() {
    Fixture f;
    const std::string path = f.Tone("song.wav");
    f.context.dialogs.files.push_back(path);
    // Number 0 takes the part's own path through the file dialog, which is answered by the path
    // queued above; beat track numbers go to the host instead.
    f.part->SpBtnOpenFile0Click(0);
    QVERIFY(f.part->Player().IsOpen());
    QCOMPARE(f.context.dialogs.startFolders.back(), std::string("/start"));
    QVERIFY(f.host.Called("RememberAudioFolder:" + path));
    QVERIFY(f.host.Called("StopReset"));
    QVERIFY(f.host.Called("ShowNoteTracks"));
    QVERIFY(f.host.Called("LoadTimingFor:" + path));
    QCOMPARE(f.context.song.Track0.OrigFile, path);
    QCOMPARE(f.context.app.Files.sOrigFile, path);
    QCOMPARE(f.Ctl<QLabel>("PanelPlay")->text(), QString("song.wav"));
    QVERIFY(f.Ctl<QLabel>("LedAudio")->property("Value").toBool());
    // The open goes through the close: the old file's timing goes before the new file's loads.
    const auto closed = std::find(f.host.calls.begin(), f.host.calls.end(), "LyricsAudioClosed");
    const auto loaded = std::find(f.host.calls.begin(), f.host.calls.end(), "LoadTimingFor:" + path);
    // std::find gives the end of the list for a missing call, so this also fails if the lyrics
    // were never told of the close.
    QVERIFY(closed < loaded);

    // The open has already logged LyricsAudioClosed and LoadTimingFor. Without this the checks
    // below would see those old lines and not what the close does.
    f.host.calls.clear();
    f.part->SpBtnCloseFile0Click(0);
    QVERIFY(!f.part->Player().IsOpen());
    QVERIFY(f.host.Called("LyricsAudioClosed"));
    QVERIFY(!f.host.Called("LoadTimingFor:" + path));
    QVERIFY(f.context.song.Track0.OrigFile.empty());
    QVERIFY(f.Ctl<QLabel>("PanelPlay")->text().isEmpty());
    QVERIFY(!f.Ctl<QLabel>("LedAudio")->property("Value").toBool());
  }

  // A choice made during playback is only noted in WillOpenA. The close that belongs to stopping
  // then finds the note and opens the file, so one click handler serves both to close and to
  // complete an open.
  void aFileChosenWhilePlayingWaitsForStop() {
    Fixture f;
    const std::string path = f.Tone("next.wav");
    f.context.playing = true;
    f.context.dialogs.files.push_back(path);
    f.part->SpBtnOpenFile0Click(0);
    // As the last call, it shows that nothing was handed to the host after the request to stop.
    QCOMPARE(f.host.calls.back(), std::string("StopSong"));
    QVERIFY(!f.part->Player().IsOpen());  // Stop completes the open
    QVERIFY(f.context.app.WillOpenA);
    // The fake StopSong only records its call, so the test has to make this one itself.
    f.part->SpBtnCloseFile0Click(0);  // what Stop runs
    QVERIFY(f.part->Player().IsOpen());
    QCOMPARE(f.context.song.Track0.OrigFile, path);
  }

  void theBeatTracksButtonsGoToTheirRows() {
    Fixture f;
    f.part->SpBtnOpenFile0Click(7);
    f.part->SpBtnCloseFile0Click(12);
    // Comparing the whole list also proves that track 0's own steps, such as StopReset or
    // LyricsAudioClosed, did not run for a beat track.
    QCOMPARE(f.host.calls, (std::vector<std::string>{"OpenWave:7", "CloseWave:12"}));
    QVERIFY(f.context.dialogs.startFolders.empty());  // no file dialog of track 0's own
    QVERIFY(!f.part->Player().IsOpen());
  }

  void theDrumBalanceIsOneEditAndPansChannel10() {
    Fixture f;
    auto* bal = f.Ctl<QSlider>("TrackBarDrumBal");
    QVERIFY(bal);
    // Changing the value in code emits the slider's signal as a user's drag would, so the handler
    // runs here.
    bal->setValue(100);
    // The log isn't cleared after the set-up, so a single entry also means that building the
    // panels sent no pan.
    QCOMPARE(f.midi.pans, (std::vector<std::pair<int, int>>{{10, 100}}));
    QCOMPARE(f.context.song.DrumBalPos, 100);
    // The song's channels are indexed from 0 while the MIDI message counts from 1: index 9 is
    // channel 10.
    QCOMPARE(f.context.song.Channels[9].Pan, 100);
    // One begin matched by one end makes the move a single edit.
    QCOMPARE(f.context.bracket.begins, 1);
    QCOMPARE(f.context.bracket.ends, 1);
    // The hint counts from the middle position 63: 100 - 63 = 37.
    QCOMPARE(bal->toolTip(), QString("37"));
  }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(Track0PartTest)
#include "track0_part_uitest.moc"
