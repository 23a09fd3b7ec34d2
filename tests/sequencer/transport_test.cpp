/*
 * Checks the order in which Play, Pause and Stop work the rest of the program, and the flags they
 * leave behind. The transport functions act on the application state and on a host; the fake host
 * answers their questions from plain fields and records commands as text. A test sets fields and
 * flags, makes a call, then compares the drained log with the expected sequence. A running clock
 * means playing, the paused flag tells a pause from a stop, and requests pending in the state are
 * served by Stop after its halting steps.
 */
#include <algorithm>
#include "sequencer/transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qv;
using Log = std::vector<std::string>;

namespace {

class FakeHost : public ITransportHost {
 public:
  bool clock = false, lyricRun = false, effectVisible = false, vst3 = false, effectChosen = false,
       effectActive = false, recordingOpen = false, audioFile = false;
  Log log;

  bool ClockRunning() const override { return clock; }
  bool LyricRunActive() const override { return lyricRun; }
  bool EffectWindowVisible() const override { return effectVisible; }
  bool EffectWindowHoldsVst3() const override { return vst3; }
  bool EffectChosen() const override { return effectChosen; }
  bool EffectActive() const override { return effectActive; }
  bool RecordingFileOpen() const override { return recordingOpen; }

  void StartSequencer() override { log.push_back("StartSequencer"); }
  void PauseSequencer(TPauseBy by) override {
    // Each kind of pause gets its own label, so the log shows which one reached the sequencer; a
    // pause by neither User nor Program is logged as HoldSounding.
    log.push_back(by == TPauseBy::User      ? "PauseSequencer"
                  : by == TPauseBy::Program ? "HoldSequencer"
                                            : "HoldSounding");
  }
  void StopSequencer() override { log.push_back("StopSequencer"); }
  void SetClockRunning(bool on) override {
    // This is the one command that changes an answer of the fake, so a second transport call in
    // the same test sees whether the song runs. The other answers stay as the test set them.
    clock = on;
    log.push_back(on ? "ClockOn" : "ClockOff");
  }
  void ClearNoteTrack(int t) override { log.push_back("ClearNoteTrack " + std::to_string(t)); }
  void SetRepeatCount(int c) override { log.push_back("SetRepeatCount " + std::to_string(c)); }
  void StartRecording() override { log.push_back("StartRecording"); }
  bool StartOrResumeAudioFile() override {
    log.push_back("StartOrResumeAudioFile");
    return audioFile;
  }
  void ResumeBeatPlayers() override { log.push_back("ResumeBeatPlayers"); }
  void PauseAudioFile() override { log.push_back("PauseAudioFile"); }
  void PauseBeatPlayers() override { log.push_back("PauseBeatPlayers"); }
  void FlushAudioOutputs() override { log.push_back("FlushAudioOutputs"); }
  void DisableRecorders() override { log.push_back("DisableRecorders"); }
  void SetLyricsEditable(bool) override { log.push_back("SetLyricsEditable"); }
  void CloseEffectWindowForStop() override { log.push_back("CloseEffectWindowForStop"); }
  void SilenceAudio() override { log.push_back("SilenceAudio"); }
  void ReleaseManualEntryButtons() override { log.push_back("ReleaseManualEntryButtons"); }
  void DisableAudioSwitches() override { log.push_back("DisableAudioSwitches"); }
  void RewindAudioAndLyrics() override { log.push_back("RewindAudioAndLyrics"); }
  void ResetPlayDisplays() override { log.push_back("ResetPlayDisplays"); }
  void ResetSelectionAndStrip() override { log.push_back("ResetSelectionAndStrip"); }
  void RestoreKeyboardChannel() override { log.push_back("RestoreKeyboardChannel"); }
  void DiscardRecording() override { log.push_back("DiscardRecording"); }
  void StartStagedApply() override { log.push_back("StartStagedApply"); }
  void CloseRecording() override { log.push_back("CloseRecording"); }
  void CloseAudioFileAndOpenChosen() override { log.push_back("CloseAudioFileAndOpenChosen"); }
  void AskSaveProj() override { log.push_back("AskSaveProj"); }
  void CloseProj() override { log.push_back("CloseProj"); }
  void ImportTr() override { log.push_back("ImportTr"); }
  void OpenVstEff() override { log.push_back("OpenVstEff"); }
  void EndLyricRun() override { log.push_back("EndLyricRun"); }
  void ContinueExit() override { log.push_back("ContinueExit"); }
  void ShowTransport(TTransportShow s) override {
    // The enum's value is the index, so the names must keep the order of TTransportShow.
    static const char* names[] = {"ShowStopped", "ShowPlaying", "ShowPaused", "ShowPlayingRecording"};
    log.push_back(names[static_cast<int>(s)]);
  }
  void ShowMessage(const std::string& t) override { log.push_back("Message " + t); }
  // The wait is recorded and not slept, so its place in the sequence can be checked without delay.
  void Wait(int ms) override { log.push_back("Wait " + std::to_string(ms)); }

  // Leaves the log empty, so each comparison sees just the commands since the one before.
  Log Take() { return std::exchange(log, {}); }
};

// The halting steps that the full stops below share; a test appends what its pending requests add
// and the final ShowStopped. Silencing and the 50 ms wait come before the rewind.
const Log kStopBody = {"ClockOff",
                       "StopSequencer",
                       "SilenceAudio",
                       "ReleaseManualEntryButtons",
                       "DisableAudioSwitches",
                       "Wait 50",
                       "RewindAudioAndLyrics",
                       "ResetPlayDisplays",
                       "RestoreKeyboardChannel",
                       "ResetSelectionAndStrip"};

// The first list is taken by value, so kStopBody itself stays unchanged.
Log Concat(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

class Transport : public ::testing::Test {
 protected:
  TProject song;
  TAppState app;
  FakeHost host;
};

TEST_F(Transport, PlayFromStoppedStartsEverythingInOrder) {
  host.audioFile = true;
  // A named recording file makes Play start a take, and the log expects that before the audio file
  // starts.
  app.Files.sRecFileName = "/tmp/rec.wav";
  TransportPlay(song, app, host);
  EXPECT_EQ(host.Take(), (Log{"ClockOn", "StartSequencer", "StartRecording", "StartOrResumeAudioFile",
                              "ResumeBeatPlayers", "ShowPlaying"}));
  EXPECT_TRUE(app.Transport.PlayingA);
  EXPECT_FALSE(app.Transport.Stoppa);
  TransportPlay(song, app, host);  // while playing: nothing restarts
  EXPECT_EQ(host.Take(), (Log{"ShowPlaying"}));
}

TEST_F(Transport, PlayWithManualEntryClearsTheTrackAndPlaysOnce) {
  song.Note(2).ManualEntry = true;
  app.ProjChange = true;
  TransportPlay(song, app, host);
  const Log log = host.Take();
  ASSERT_GE(log.size(), 2u);
  // The track must be cleared and the repeat count set before the clock starts, so these two lead
  // the log. The size check above keeps both indexes within it.
  EXPECT_EQ(log[0], "ClearNoteTrack 2");
  EXPECT_EQ(log[1], "SetRepeatCount 1");
  EXPECT_TRUE(app.ProjChange);
}

TEST_F(Transport, PauseRefusalsAndStates) {
  TransportPause(app, host);  // stopped
  EXPECT_EQ(host.Take(), (Log{"ShowStopped"}));
  host.clock = true;
  app.Files.sRecFileName = "/tmp/r.wav";
  app.Transport.Recording = true;
  TransportPause(app, host);
  EXPECT_EQ(host.Take(), (Log{"ShowPlayingRecording", "Message Recording in progress"}));
  // The file name stays set, so it is the Recording flag that refused the pause; with the flag
  // cleared, the VST 3 effect is the next reason to refuse.
  app.Transport.Recording = false;
  host.effectVisible = host.vst3 = true;
  TransportPause(app, host);
  EXPECT_EQ(host.Take(), (Log{"ShowPlaying", "Message VST 3 effect plugin in progress."}));
}

TEST_F(Transport, PauseHaltsInOrderAndPlayResumes) {
  host.clock = true;
  app.Transport.PlayingA = true;
  TransportPause(app, host);
  EXPECT_EQ(host.Take(), (Log{"PauseSequencer", "ClockOff", "PauseAudioFile", "PauseBeatPlayers", "Wait 50",
                              "FlushAudioOutputs", "RestoreKeyboardChannel", "DisableRecorders",
                              "SetLyricsEditable", "ShowPaused"}));
  EXPECT_TRUE(app.Transport.Paused);
  EXPECT_TRUE(app.Transport.Stoppa);
  // The clock is off now, as it would be after a stop. The Paused flag makes this ShowPaused and
  // not ShowStopped, and no halting step runs a second time.
  TransportPause(app, host);
  EXPECT_EQ(host.Take(), (Log{"ShowPaused"}));
  TransportPlay(song, app, host);
  EXPECT_FALSE(app.Transport.Paused);
}

// The program's own pause (nothing can be heard) knows no refusal: with a take recording or a
// VST 3 effect loaded it holds the song, the audio file and the beat players all the same, and
// holds the take's recorder with them; the Play that follows resumes them together.
TEST_F(Transport, TheProgramsPauseHoldsEverythingWhateverIsLoaded) {
  const struct {
    const char* what;
    bool recording, vst3;
  } cases[] = {{"a take records", true, false}, {"a VST 3 effect is loaded", false, true}, {"both", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // State and host start anew for each case, as the Play at the end of the last one left the
    // clock on and the flags changed.
    app = TAppState{};
    host = FakeHost{};
    host.clock = true;
    host.audioFile = true;
    app.Transport.PlayingA = true;
    app.Files.sRecFileName = c.recording ? "/tmp/r.wav" : "";
    app.Transport.Recording = c.recording;
    host.effectVisible = host.vst3 = c.vst3;
    TransportPause(app, host, TPauseBy::Program);
    EXPECT_EQ(host.Take(), (Log{"HoldSequencer", "ClockOff", "PauseAudioFile", "PauseBeatPlayers", "Wait 50",
                                "FlushAudioOutputs", "RestoreKeyboardChannel", "DisableRecorders", "SetLyricsEditable",
                                "ShowPaused"}));
    EXPECT_TRUE(app.Transport.Paused);
    EXPECT_EQ(app.Transport.Recording, c.recording);
    // A held take is resumed and not started again: Recording is still true, so no StartRecording
    // appears although the file name is set.
    TransportPlay(song, app, host);
    EXPECT_EQ(host.Take(), (Log{"ClockOn", "StartSequencer", "StartOrResumeAudioFile", "ResumeBeatPlayers",
                                "ShowPlaying"}));
    EXPECT_FALSE(app.Transport.Paused);
  }
  // A lyric-timing run is a play of its own, which no pause holds.
  host.lyricRun = true;
  // The clock still runs from the last case's Play, so it is the lyric run that turns this pause
  // away.
  TransportPause(app, host, TPauseBy::Program);
  EXPECT_EQ(host.Take(), (Log{"ShowPlaying"}));
  EXPECT_FALSE(app.Transport.Paused);
}

// The hold over a new open of the same stream (a raised latency) is the program's pause in
// every step, but the sequencer keeps the notes that sound.
TEST_F(Transport, AReopensHoldIsTheProgramsPauseKeepingTheSoundingNotes) {
  host.clock = true;
  app.Transport.PlayingA = true;
  app.Files.sRecFileName = "/tmp/r.wav";
  app.Transport.Recording = true;
  // The log differs from that of the Program pause in its first entry alone, and the take stays
  // marked as recording through the hold.
  TransportPause(app, host, TPauseBy::Reopen);
  EXPECT_EQ(host.Take(), (Log{"HoldSounding", "ClockOff", "PauseAudioFile", "PauseBeatPlayers", "Wait 50",
                              "FlushAudioOutputs", "RestoreKeyboardChannel", "DisableRecorders",
                              "SetLyricsEditable", "ShowPaused"}));
  EXPECT_TRUE(app.Transport.Paused);
  EXPECT_TRUE(app.Transport.Recording);
}

TEST_F(Transport, StopWhileStoppedOnlyShowsIt) {
  TransportStop(app, host);
  EXPECT_EQ(host.Take(), (Log{"ShowStopped"}));
}

// A paused song has its clock off like a stopped one, yet it gets every halting step, because it
// still holds a place and a time, here 42, which must go back to 0.
TEST_F(Transport, StopWhilePausedIsAFullStop) {
  app.Transport.Paused = true;
  app.Transport.iTimeSec = 42;
  TransportStop(app, host);
  EXPECT_EQ(host.Take(), Concat(kStopBody, {"ShowStopped"}));
  EXPECT_FALSE(app.Transport.Paused);
  EXPECT_EQ(app.Transport.iTimeSec, 0);
}

TEST_F(Transport, ManualEntryButtonThatAskedForTheStopStaysDown) {
  host.clock = true;
  // WasPlay marks a stop asked for by a manual-entry button, whose press the usual release would
  // undo. The flag serves one stop and is cleared by it.
  app.WasPlay = true;
  TransportStop(app, host);
  const Log log = host.Take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "ReleaseManualEntryButtons"), 0);
  EXPECT_FALSE(app.WasPlay);
}

TEST_F(Transport, EffectWindowOpenClosesItFirst) {
  host.clock = true;
  host.effectVisible = true;
  TransportStop(app, host);
  // This call does no more than have the window closed: the clock still runs and no halting step
  // has happened. WillOpenVst keeps the wish to open the effect again once the song has stopped.
  EXPECT_EQ(host.Take(), (Log{"CloseEffectWindowForStop"}));
  EXPECT_TRUE(app.WillOpenVst);
  EXPECT_TRUE(host.clock);
}

TEST_F(Transport, DeferredRequestsInOrder) {
  host.clock = true;
  host.effectChosen = true;
  // Four requests pend at once, and the log fixes their order: audio file, project, import, then
  // the effect after a wait of 50 ms. The project has no changes, so it closes without a question.
  app.WillOpenA = app.WillOpenProj = app.WillImport = app.WillOpenVst = true;
  TransportStop(app, host);
  EXPECT_EQ(host.Take(), Concat(kStopBody, {"CloseAudioFileAndOpenChosen", "CloseProj", "ImportTr", "Wait 50",
                                            "OpenVstEff", "ShowStopped"}));
  EXPECT_FALSE(app.WillImport);
  EXPECT_FALSE(app.WillOpenVst);
}

TEST_F(Transport, ChangedProjectIsAskedAbout) {
  host.clock = true;
  app.WillCloseProj = true;
  // With unsaved changes the question takes the place of CloseProj, which does not run in this
  // call.
  app.ProjChange = true;
  TransportStop(app, host);
  EXPECT_EQ(host.Take(), Concat(kStopBody, {"AskSaveProj", "ShowStopped"}));
}

TEST_F(Transport, NewSettingsExcludeTheOtherRequests) {
  host.clock = true;
  app.PropOKStop = true;
  // The import is still pending afterwards, as this stop serves the new settings alone. The take
  // is discarded before the staged apply starts.
  app.WillImport = true;
  app.Files.sRecFileName = "/tmp/r.ogg";
  app.Transport.Recording = true;
  TransportStop(app, host);
  EXPECT_EQ(host.Take(), Concat(kStopBody, {"DiscardRecording", "StartStagedApply", "ShowStopped"}));
  EXPECT_TRUE(app.WillImport);
  EXPECT_FALSE(app.PropOKStop);
  EXPECT_FALSE(app.Transport.Recording);
}

TEST_F(Transport, OpenRecordingIsClosedFirst) {
  host.clock = true;
  // While a recording file is open, Stop closes that first and leaves out the CloseProj that
  // WillOpenProj would otherwise bring. ClosingRec records that the close is under way.
  host.recordingOpen = true;
  app.WillOpenProj = true;
  TransportStop(app, host);
  EXPECT_EQ(host.Take(), Concat(kStopBody, {"CloseRecording", "ShowStopped"}));
  EXPECT_TRUE(app.ClosingRec);
}

TEST_F(Transport, APendingExitFollowsTheStopUnlessARecordingCloses) {
  for (const bool closingRec : {false, true}) {
    TAppState a;
    FakeHost h;
    h.clock = true;
    a.WillCloseApp = true;
    a.WillImport = true;  // suppressed by the close
    a.ClosingRec = closingRec;
    TransportStop(a, h);
    const Log log = h.Take();
    // The exit goes on from this stop just once, and not at all while ClosingRec is set; the
    // import is left out in both rounds.
    EXPECT_EQ(std::count(log.begin(), log.end(), "ContinueExit"), closingRec ? 0 : 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "ImportTr"), 0);
  }
}
