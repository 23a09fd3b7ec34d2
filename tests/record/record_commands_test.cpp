// The order of Record and Close recording, against a host that logs what it is asked to do.
#include "record/record_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "record/record_rules.h"

namespace {

using qv::TDlgAnswer;

// The plain fields are the answers a test prepares, and the calls whose order matters add a line
// to log, so a test can check both what happened and when. The defaults describe a stopped clock,
// a chosen device, a WAV file choice and a question answered Yes.
struct FakeHost : qv::IRecordHost {
  bool clock = false, device = true, open = false, exists = false, audioFile = false, stopDown = false;
  qv::TChosenFile chosen{"/rec/take", 1};
  TDlgAnswer answer = TDlgAnswer::Yes;
  qv::TRecordError startError;
  qv::TRecordEnd end;
  std::vector<std::string> log;
  // CheckCells copies this into the app state, so the command sees the value only after asking for
  // it. The app pointer below must be set before that call, which dereferences it.
  bool cellUsed = true;
  qv::TAppState* app = nullptr;

  bool ClockRunning() const override { return clock; }
  bool RecordDeviceChosen() const override { return device; }
  bool FileOpen() const override { return open; }
  bool FileExists(const std::string&) const override { return exists; }
  bool AudioFileOpen() const override { return audioFile; }
  bool StopDown() const override { return stopDown; }
  qv::TChosenFile AskRecFile(int) override {
    log.push_back("ask");
    return chosen;
  }
  TDlgAnswer Confirm(const std::string& q) override {
    log.push_back("confirm " + q);
    return answer;
  }
  void ShowMessage(const std::string& t) override { log.push_back("message " + t); }
  void ShowLyricRunBusy() override { log.push_back("lyric busy"); }
  void ShowRec(bool down, bool lit) override {
    // The two states of the button become one line, for example "rec down lit" while recording and
    // "rec down out" while armed.
    log.push_back(std::string("rec ") + (down ? "down" : "up") + (lit ? " lit" : " out"));
  }
  void ShowPanelMess(const std::string& t) override { log.push_back("panel " + t); }
  void ShowProgress(int v) override { log.push_back("progress " + std::to_string(v)); }
  // These three log nothing, so they do not show up where a test compares the whole log.
  void ClearRecMeters() override {}
  void SetBusyCursor(bool) override {}
  void ApplyRecordFormat() override {}
  qv::TRecordError StartRecorder(const std::string& f, const std::string& ext) override {
    log.push_back("start " + f + " " + ext);
    // The file counts as open only when the start succeeded, so FileOpen agrees with the result
    // returned here.
    open = !startError;
    return startError;
  }
  // Hands over the prepared end, through which a test brings in write errors and lost frames, and
  // marks the file closed.
  bool FinishRecorder(qv::TRecordEnd& ended) override {
    log.push_back("finish");
    open = false;
    ended = end;
    return true;
  }
  void AllNotesOffEveryChannel() override { log.push_back("notes off"); }
  void CheckCells() override { app->CellUsed = cellUsed; }
  void PressStop() override { log.push_back("stop"); }
  void AskSaveProj() override { log.push_back("ask save"); }
  void CloseProj() override { log.push_back("close project"); }
  void CloseAudioFileAndOpenChosen() override { log.push_back("close audio file"); }
  void ImportTr() override { log.push_back("import"); }

  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
};

// Gives each test fresh state, with the host tied to the app as CheckCells needs.
struct Recording : ::testing::Test {
  qv::TAppState app;
  qv::TRecordState rec;
  FakeHost host;
  Recording() { host.app = &app; }

  void Arm() {
    // The clock is stopped by default, so this only arms the take. The log is then emptied so that
    // a test sees just what follows.
    qv::RecordCommand(app, rec, host);
    host.log.clear();
  }
  void StartArmed() {
    // Called after Arm, which sets the file name. A failed ASSERT here leaves only this helper,
    // not the test that called it.
    ASSERT_TRUE(qv::StartRecording(app, rec, host));
    host.log.clear();
  }
};

// With the clock stopped, recording takes two steps. The command asks for a file, gets .ogg from
// filter 2 and shows the button down but unlit; StartRecording then begins the take and lights it.
TEST_F(Recording, RecordWhileStoppedArmsAndPlayStarts) {
  host.chosen = {"/rec/take", 2};
  qv::RecordCommand(app, rec, host);
  EXPECT_EQ(app.Files.sRecFileName, "/rec/take.ogg");
  EXPECT_EQ(rec.sRext, ".ogg");
  EXPECT_EQ(rec.FilterIndex, 2);
  EXPECT_FALSE(host.open);  // nothing is created before it records
  EXPECT_TRUE(host.Logged("panel take.ogg: press Play to start recording."));
  EXPECT_EQ(host.log.back(), "rec down out");
  EXPECT_TRUE(qv::StartRecording(app, rec, host));
  EXPECT_TRUE(host.Logged("panel take.ogg"));
  EXPECT_TRUE(app.Transport.Recording);
  EXPECT_EQ(host.log.back(), "rec down lit");
}

// With the clock running there is nothing to wait for, so the same command arms and starts in one
// call.
TEST_F(Recording, RecordWhilePlayingStartsAtOnce) {
  host.clock = true;
  qv::RecordCommand(app, rec, host);
  EXPECT_TRUE(host.Logged("start /rec/take.wav .wav"));
  EXPECT_TRUE(app.Transport.Recording);
}

// The start fails after the file was chosen, so the command has to take the arming back: both
// names are emptied and the button comes up. The message is the last entry, so all this is done
// before the user reads it.
TEST_F(Recording, AFileThatCannotBeMadeDisarmsWithItsMessage) {
  host.clock = true;
  host.startError = {qv::ERecordError::CannotCreate, "/rec/take.wav", {}, "Permission denied"};
  qv::RecordCommand(app, rec, host);
  EXPECT_FALSE(app.Transport.Recording);
  EXPECT_TRUE(app.Files.sRecFileName.empty());
  EXPECT_TRUE(rec.DlgFileName.empty());
  EXPECT_EQ(host.log.back(), "message Cannot create recording file \"take.wav\".");
  EXPECT_TRUE(host.Logged("rec up out"));
}

// Each row is a reason to refuse, and in none of them may the file dialog open. They differ in
// what happens to a take already armed: a missing device disarms it, while a busy program or a
// running recording leaves it in place.
TEST_F(Recording, RefusalsKeepOrDisarm) {
  struct Row {
    const char* what;
    bool device, progress, armed, open, lyricRun;
    const char* message;
    const char* rec;  // the button afterwards; "" when untouched
  };
  const Row rows[] = {
      {"no device", false, false, true, false, false, qv::kNoRecDeviceRecord, "rec up out"},
      {"busy, nothing armed", true, true, false, false, false, qv::kBusyMessage, "rec up out"},
      {"busy, armed", true, true, true, false, false, qv::kBusyMessage, "rec down out"},
      {"recording", true, false, true, true, false, "Recording in progress", "rec down lit"},
      {"lyric run", true, false, false, false, true, qv::kAddingBusy, ""},
  };
  for (const Row& r : rows) {
    // These locals hide the fixture's members, so no row inherits state from the one before.
    qv::TAppState app;
    qv::TRecordState rec;
    FakeHost host;
    host.app = &app;
    host.device = r.device;
    host.open = r.open;
    app.Progress = r.progress;
    app.AddProgress = r.lyricRun;
    // Arming is written straight into both names, since RecordCommand itself is the call being
    // tested.
    if (r.armed) rec.DlgFileName = app.Files.sRecFileName = "/rec/old.wav";
    qv::RecordCommand(app, rec, host);
    EXPECT_TRUE(host.Logged(std::string("message ") + r.message)) << r.what;
    EXPECT_FALSE(host.Logged("ask")) << r.what;
    // An empty string marks the lyric run row, where the check of the button is skipped.
    if (*r.rec) {
      EXPECT_EQ(host.log.back(), r.rec) << r.what;
    }
    // The name ends up empty if nothing was armed or the device is missing. With "no device" the
    // armed name is cleared; with "busy, armed" it stays /rec/old.wav.
    EXPECT_EQ(app.Files.sRecFileName.empty(), !r.armed || !r.device) << r.what;
    EXPECT_EQ(app.WarnaRecDev, r.device) << r.what;
  }
}

// The question is asked in all three rounds, but only Yes leaves the take armed. No and Cancel
// both end with an empty name and the button up.
TEST_F(Recording, AnExistingFileIsReplacedOnlyOnYes) {
  for (TDlgAnswer answer : {TDlgAnswer::No, TDlgAnswer::Cancel, TDlgAnswer::Yes}) {
    qv::TAppState app;
    qv::TRecordState rec;
    FakeHost host;
    host.app = &app;
    host.exists = true;
    host.answer = answer;
    qv::RecordCommand(app, rec, host);
    EXPECT_TRUE(
        host.Logged("confirm File name already exists! Do you want to replace existing file \"take.wav\"?"));
    EXPECT_EQ(app.Files.sRecFileName.empty(), answer != TDlgAnswer::Yes);
    EXPECT_EQ(host.log.back(), answer == TDlgAnswer::Yes ? "rec down out" : "rec up out");
  }
}

// An empty chosen name means the dialog was cancelled. The take armed earlier is dropped too, and
// the extension returns to .wav although the dialog reports filter 2.
TEST_F(Recording, CancelledDialogLeavesNothingArmed) {
  rec.DlgFileName = app.Files.sRecFileName = "/rec/old.ogg";
  rec.sRext = ".ogg";
  host.chosen = {"", 2};
  qv::RecordCommand(app, rec, host);
  EXPECT_TRUE(app.Files.sRecFileName.empty());
  EXPECT_EQ(rec.sRext, ".wav");
  EXPECT_FALSE(app.DlgBox);
}

TEST_F(Recording, CloseFinishesTheFileThenReportsWhatWentWrong) {
  Arm();
  StartArmed();
  // Two kinds of trouble are set at once, a failed write and one second of lost sound (44100
  // frames at 44100), to see that each gets its own message.
  host.end.Error = {qv::ERecordError::NotWritten, "/rec/take.wav", {}, "No space left on device"};
  host.end.LostFrames = 44100;
  host.end.Rate = 44100;
  qv::CloseRecordingCommand(app, rec, host);
  // The whole log is compared, which fixes the order: notes are silenced before the recorder
  // finishes, and the messages wait until the button is up and the progress is back at 0.
  const std::vector<std::string> expected{
      "progress 50",
      "notes off",
      "finish",
      "progress 100",
      "panel ",
      "rec up out",
      "progress 0",
      "message Recording stopped: the file \"take.wav\" could not be written "
      "(No space left on device). What was recorded before is kept.",
      "message " + qv::LostSoundMessage("take.wav", 44100, 44100)};
  EXPECT_EQ(host.log, expected);
  EXPECT_FALSE(app.ClosingRec || app.Progress || app.Transport.Recording);
  EXPECT_TRUE(app.Files.sRecFileName.empty() && rec.DlgFileName.empty());
}

// Closing also carries out requests waiting in the app's flags. Without one, Stop is pressed only
// if the song is empty, no audio file is open and Stop is not already down; the first four rows
// vary these conditions. Closing the program presses Stop even when the song has notes.
TEST_F(Recording, CloseCompletesWhatStopLeftInOrder) {
  struct Row {
    const char* what;
    bool cellUsed, audioFile, stopDown, closeApp, openProj, projChange, openA, import;
    std::vector<std::string> done;
  };
  const Row rows[] = {
      {"song with notes goes on", true, false, false, false, false, false, false, false, {}},
      {"empty song stops", false, false, false, false, false, false, false, false, {"stop"}},
      {"audio file goes on", false, true, false, false, false, false, false, false, {}},
      {"Stop already down", false, false, true, false, false, false, false, false, {}},
      {"exit", true, false, false, true, false, false, false, false, {"stop"}},
      {"open project, changed", true, false, false, false, true, true, false, false, {"ask save"}},
      {"open project, unchanged", true, false, false, false, true, false, false, false, {"close project"}},
      {"audio file then import",
       true,
       false,
       false,
       false,
       false,
       false,
       true,
       true,
       {"close audio file", "import"}},
  };
  for (const Row& r : rows) {
    qv::TAppState app;
    qv::TRecordState rec;
    FakeHost host;
    host.app = &app;
    // With the clock running, RecordCommand starts at once, so the close below has an open take to
    // finish. The waiting requests are set only after that.
    host.clock = true;
    qv::RecordCommand(app, rec, host);
    host.cellUsed = r.cellUsed;
    host.audioFile = r.audioFile;
    host.stopDown = r.stopDown;
    app.WillCloseApp = r.closeApp;
    app.WillOpenProj = r.openProj;
    app.ProjChange = r.projChange;
    app.WillOpenA = r.openA;
    app.WillImport = r.import;
    host.log.clear();
    qv::CloseRecordingCommand(app, rec, host);
    // Only the follow-up actions are picked out, in logged order. Equal lists prove the order,
    // such as closing the audio file before the import, and also that no other action of this kind
    // ran.
    std::vector<std::string> done;
    for (const std::string& line : host.log)
      if (line == "stop" || line == "ask save" || line == "close project" || line == "close audio file" ||
          line == "import")
        done.push_back(line);
    EXPECT_EQ(done, r.done) << r.what;
    // The import request must be used up, or it would still be waiting at a later close.
    EXPECT_FALSE(app.WillImport) << r.what;
  }
}

// An armed take has no file open yet, so there is no recorder to finish. Closing just empties both
// names and puts the extension back to .wav.
TEST_F(Recording, CloseWhileArmedOnlyDisarms) {
  Arm();
  qv::CloseRecordingCommand(app, rec, host);
  EXPECT_FALSE(host.Logged("finish"));
  EXPECT_FALSE(host.Logged("stop"));
  EXPECT_TRUE(app.Files.sRecFileName.empty() && rec.DlgFileName.empty());
  EXPECT_EQ(rec.sRext, ".wav");
}

}  // namespace
