#include "app/startup.h"

#include <gtest/gtest.h>

#include "scripted_dialogs.h"

using namespace qv;

namespace {

std::string Long(const std::string& p) { return "/long/" + p; }

TEST(CommandLine, LastArgumentDecides) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    bool load;
  };
  const Case cases[] = {
      {{"quintavel"}, "", false},
      {{"quintavel", "song.qvy"}, "/long/song.qvy", true},
      {{"quintavel", "SONG.QVY"}, "/long/SONG.QVY", true},
      {{"quintavel", "a.qvy", "b.qvy"}, "/long/b.qvy", true},
      {{"quintavel", "a.qvy", "notes.txt"}, "", true},
      {{"quintavel", "notes.txt"}, "", false},
  };
  for (const auto& c : cases) {
    const TStartFile r = ParseCommandLine(c.args, &Long);
    EXPECT_EQ(r.sStrtFileName, c.file) << c.args.back();
    EXPECT_EQ(r.LoadStartFile, c.load) << c.args.back();
  }
}

TEST(CommandLine, LongPathIsAbsolute) {
  EXPECT_EQ(ExtractLongPathName("/tmp/../tmp/x.qvy"), "/tmp/x.qvy");
  EXPECT_TRUE(std::filesystem::path(ExtractLongPathName("x.qvy")).is_absolute());
}

// Records what the stages did, in order.
struct FakeHost : IStartupHost {
  qvtest::ScriptedDialogs dialogs;
  std::vector<std::string> log;
  bool audio = true;
  bool propsVisible = false;
  bool startFileExists = true;
  IDialogs& Dialogs() override { return dialogs; }
  bool HasAudioOutput() override { return audio; }
  bool AwaitingSoundServer() override { return awaiting; }
  bool awaiting = false;
  void EndForMissingAudioDevice() override { log.push_back("end: no audio device"); }
  bool PropertiesVisible() override { return propsVisible; }
  void ShowPropertiesDialog() override { log.push_back("properties"); }
  void ResetSongWithDemo() override { log.push_back("demo"); }
  void ScrollKeyboardTo(int p) override { log.push_back("scroll " + std::to_string(p)); }
  void SetMaximized(bool m) override { log.push_back(m ? "maximized" : "normal"); }
  void WriteFirstUndoSnapshot() override { log.push_back("snapshot 1"); }
  bool FileExists(const std::string&) override { return startFileExists; }
  void OpenStartProject(const std::string& p) override { log.push_back("open " + p); }
  void StopStartupTimer() override { log.push_back("timer off"); }
};

TAppState ReadyApp() {
  TAppState app;
  app.FrmMainReady = app.FrmAboutReady = app.FrmPropReady = app.FrmAddToAReady = true;
  app.FrmGuideReady = app.FrmLargeKeysReady = app.FrmVstEffReady = true;
  return app;
}

TEST(StartupStages, FirstRunAsksSettingsThenDemoThenFinishes) {
  FakeHost host;
  host.dialogs.answers = {TDlgAnswer::Yes};
  TAppState app = ReadyApp();
  app.ChooseProp = app.LoadDemo = true;
  int stage = 0;
  TimerMessTick(stage, app, DefaultPropLines(), host);
  EXPECT_EQ(host.dialogs.shown,
            (std::vector<std::string>{kSelectAudioSettings, kLoadDemoQuestion}));
  EXPECT_EQ(host.log, (std::vector<std::string>{"properties", "demo", "scroll 588", "normal",
                                                "snapshot 1", "timer off"}));
  EXPECT_EQ(stage, 0);
  EXPECT_TRUE(app.ClosingProj);
}

TEST(StartupStages, FirstRunWithStartProjectSkipsTheDemoQuestion) {
  FakeHost host;
  TAppState app = ReadyApp();
  app.ChooseProp = app.LoadDemo = true;
  app.LoadStartFile = true;
  app.Files.sStrtFileName = "/songs/a.qvy";
  int stage = 0;
  TimerMessTick(stage, app, DefaultPropLines(), host);
  EXPECT_EQ(host.dialogs.shown, (std::vector<std::string>{kSelectAudioSettings}));
  EXPECT_FALSE(app.LoadDemo);
  EXPECT_EQ(host.log.back(), "timer off");
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "open /songs/a.qvy"), host.log.end());
  EXPECT_TRUE(app.WillOpenProj);
}

TEST(StartupStages, LaterRunGoesStraightToTheFinalStage) {
  FakeHost host;
  TAppState app = ReadyApp();
  TPropLines props = DefaultPropLines();
  props[31] = "1";
  int stage = 0;
  TimerMessTick(stage, app, props, host);
  EXPECT_TRUE(host.dialogs.shown.empty());
  EXPECT_EQ(host.log, (std::vector<std::string>{"scroll 588", "maximized", "snapshot 1", "timer off"}));
  EXPECT_EQ(app.Undo.iUndoNr, 1);
  EXPECT_EQ(app.Undo.iUndoNrMax, 1);
}

TEST(StartupStages, UnreadablePropertiesAreToldOnceWithoutFirstRunQuestions) {
  FakeHost host;
  TAppState app = ReadyApp();
  app.PropFileKept = true;
  app.PropReadError = "Permission denied";
  app.DlgBox = true;  // a dialog is open: the message waits for it
  int stage = 0;
  TimerMessTick(stage, app, DefaultPropLines(), host);
  EXPECT_EQ(stage, 1);
  EXPECT_TRUE(host.dialogs.shown.empty());
  app.DlgBox = false;
  TimerMessTick(stage, app, DefaultPropLines(), host);
  EXPECT_EQ(host.dialogs.shown,
            (std::vector<std::string>{"The properties file could not be read (Permission denied). Default "
                                      "settings are used; the file is left as it is."}));
  EXPECT_EQ(host.log, (std::vector<std::string>{"scroll 588", "normal", "snapshot 1", "timer off"}));
}

TEST(StartupStages, APropertiesFileMovedAsideIsToldOnceBeforeTheFirstRunQuestions) {
  FakeHost host;
  TAppState app = ReadyApp();
  app.ChooseProp = true;
  app.PropMovedTo = "/cfg/Quintavel4Properties.bad";
  int stage = 0;
  TimerMessTick(stage, app, DefaultPropLines(), host);
  TimerMessTick(stage, app, DefaultPropLines(), host);
  EXPECT_EQ(host.dialogs.shown, (std::vector<std::string>{
                                    "The properties file could not be read (File too large). It was moved to "
                                    "\"/cfg/Quintavel4Properties.bad\"; default settings are used.",
                                    kSelectAudioSettings}));
}

TEST(StartupStages, AStageWaitsWhileADialogIsOpen) {
  FakeHost host;
  TAppState app = ReadyApp();
  app.ChooseProp = true;
  app.DlgBox = true;  // the About window is open
  int stage = 0;
  TimerMessTick(stage, app, DefaultPropLines(), host);
  EXPECT_EQ(stage, 1);
  EXPECT_TRUE(host.log.empty());
  app.DlgBox = false;
  TimerMessTick(stage, app, DefaultPropLines(), host);
  EXPECT_EQ(stage, 0);
  EXPECT_EQ(host.log.front(), "properties");
}

TEST(StartupStages, MissingStartProjectIsDroppedSilently) {
  FakeHost host;
  host.startFileExists = false;
  TAppState app = ReadyApp();
  app.LoadStartFile = true;
  app.Files.sStrtFileName = "/gone.qvy";
  int stage = 0;
  TimerMessTick(stage, app, DefaultPropLines(), host);
  EXPECT_TRUE(app.Files.sStrtFileName.empty());
  EXPECT_TRUE(host.dialogs.shown.empty());
  EXPECT_FALSE(app.WillOpenProj);
}

TEST(StartupStages, NoAudioDeviceEndsAtTheFirstTick) {
  FakeHost host;
  host.audio = false;
  TAppState app = ReadyApp();
  int stage = 0;
  TimerMessTick(stage, app, DefaultPropLines(), host);
  EXPECT_EQ(host.log, (std::vector<std::string>{"end: no audio device"}));
}

TEST(StartupStages, AServerThatHasNotAnsweredHoldsEveryStageAndTheEnd) {
  FakeHost host;
  host.audio = false;
  host.awaiting = true;
  host.dialogs.answers = {TDlgAnswer::Yes};
  TAppState app = ReadyApp();
  app.ChooseProp = app.LoadDemo = true;
  int stage = 0;
  for (int tick = 0; tick < 3; ++tick) TimerMessTick(stage, app, DefaultPropLines(), host);
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(host.dialogs.shown.empty());
  // It answers with its devices: the first run's questions come as they would have.
  host.audio = true;
  host.awaiting = false;
  TimerMessTick(stage, app, DefaultPropLines(), host);
  ASSERT_FALSE(host.log.empty());
  EXPECT_EQ(host.log.front(), "properties");
}

}  // namespace
