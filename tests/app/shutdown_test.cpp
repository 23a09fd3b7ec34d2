#include "app/shutdown.h"

#include <gtest/gtest.h>

#include "scripted_dialogs.h"

using namespace qv;

namespace {

// Stop is modelled as the real one ends: it continues a pending exit.
struct FakeShutdownHost : IShutdownHost {
  qvtest::ScriptedDialogs dialogs;
  TAppState* app = nullptr;
  std::vector<std::string> log;
  bool cellsUsed = false;
  bool saveSucceeds = true;
  IDialogs& Dialogs() override { return dialogs; }
  bool CheckCells() override { return cellsUsed; }
  void WritePropFile() override { log.push_back("properties"); }
  void PressStop() override {
    log.push_back("stop");
    ContinueExit(*app, *this);
  }
  void PressSave() override {
    log.push_back("save");
    if (!saveSucceeds) {  // the Save As dialog was cancelled: the exit is dropped
      app->WillCloseApp = false;
      return;
    }
    app->ProjChange = false;
    PressStop();
  }
  void StopAudioAndTimers() override { log.push_back("audio and timers off"); }
  void DeleteUndoSnapshots() override { log.push_back("snapshots deleted"); }
  void SetNormalCursor() override {}
  void Pause(int) override {}
  void KillTask() override { log.push_back("end"); }
};

struct Shutdown : ::testing::Test {
  TAppState app;
  FakeShutdownHost host;
  void SetUp() override { host.app = &app; }
};

TEST_F(Shutdown, UnchangedProjectEndsWithoutAQuestion) {
  BeforeClose(app, host);
  EXPECT_TRUE(host.dialogs.shown.empty());
  EXPECT_EQ(host.log, (std::vector<std::string>{"properties", "stop", "audio and timers off",
                                                "snapshots deleted", "end"}));
}

TEST_F(Shutdown, StaleChangeFlagIsClearedWhenNothingIsUsed) {
  app.ProjChange = true;
  BeforeClose(app, host);
  EXPECT_TRUE(host.dialogs.shown.empty());
  EXPECT_EQ(host.log.back(), "end");
}

TEST_F(Shutdown, CancelKeepsTheProgramOpenWithPropertiesWritten) {
  app.ProjChange = true;
  host.cellsUsed = true;
  app.Files.sProjName = "/songs/my song.qvy";
  host.dialogs.answers = {TDlgAnswer::Cancel};
  BeforeClose(app, host);
  EXPECT_EQ(host.dialogs.shown, (std::vector<std::string>{"Do you want to save the changes to project \"my song.qvy\"?"}));
  EXPECT_EQ(host.log, (std::vector<std::string>{"properties", "stop"}));
  EXPECT_FALSE(app.WillCloseApp);
  EXPECT_FALSE(app.ReadyClose);
}

TEST_F(Shutdown, NoEndsWithoutSaving) {
  app.ProjChange = true;
  host.cellsUsed = true;
  host.dialogs.answers = {TDlgAnswer::No};
  BeforeClose(app, host);
  EXPECT_EQ(host.dialogs.shown.front(), "Do you want to save the changes to project \"Untitled\"?");
  EXPECT_EQ(host.log.back(), "end");
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "save"), 0);
}

TEST_F(Shutdown, YesSavesThenEnds) {
  app.ProjChange = true;
  host.cellsUsed = true;
  host.dialogs.answers = {TDlgAnswer::Yes};
  BeforeClose(app, host);
  EXPECT_EQ(host.log, (std::vector<std::string>{"properties", "stop", "save", "stop", "audio and timers off",
                                                "snapshots deleted", "end"}));
}

TEST_F(Shutdown, CancelledSaveAsKeepsTheProgramOpenAndALaterStopDoesNotEndIt) {
  app.ProjChange = true;
  host.cellsUsed = true;
  host.saveSucceeds = false;
  host.dialogs.answers = {TDlgAnswer::Yes};
  BeforeClose(app, host);
  EXPECT_EQ(host.log.back(), "save");
  host.PressStop();
  EXPECT_EQ(host.log.back(), "stop");
}

TEST_F(Shutdown, BusyQuestionNoKeepsRunningYesEndsAtOnce) {
  app.Progress = true;
  host.dialogs.answers = {TDlgAnswer::No};
  BeforeClose(app, host);
  EXPECT_EQ(host.dialogs.shown, (std::vector<std::string>{kBusyCloseQuestion}));
  EXPECT_TRUE(host.log.empty());
  host.dialogs.answers = {TDlgAnswer::Yes};
  BeforeClose(app, host);
  EXPECT_EQ(host.log, (std::vector<std::string>{"end"}));
  EXPECT_FALSE(app.Progress);
}

}  // namespace
