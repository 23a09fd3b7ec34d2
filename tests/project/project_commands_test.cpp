// Names and refusals of the project commands.
#include "project/project_commands.h"
#include "project/project_messages.h"

#include <gtest/gtest.h>

using namespace qv;

// The text after the last dot is replaced, not added to: "/a/my.song.v2" loses only ".v2", and
// "/a/song.QVY" comes back in lower case.
TEST(ProjectCommands, ChosenNamesGetTheProjectExtension) {
  const struct {
    const char* chosen;
    const char* saved;
  } cases[] = {{"/a/song", "/a/song.qvy"},
               {"/a/song.txt", "/a/song.qvy"},
               {"/a/song.QVY", "/a/song.qvy"},
               {"/a/my.song.v2", "/a/my.song.qvy"}};
  for (const auto& c : cases) EXPECT_EQ(WithQvyExtension(c.chosen), c.saved) << c.chosen;
}

TEST(ProjectCommands, QuestionsAndPanelNameTheFileWithoutItsFolder) {
  // An empty path stands for a project without a file: the panel shows its label alone, and the
  // delete question says "Untitled".
  EXPECT_EQ(ProjectPanelText(""), " Project :");
  EXPECT_EQ(ProjectPanelText("/x/y/Song.qvy"), " Project : Song.qvy");
  EXPECT_EQ(ReplaceFileQuestion("/x/Song.qvy"),
            "File name already exists! Do you want to replace existing file \"Song.qvy\"?");
  EXPECT_EQ(DeleteProjectQuestion(""), "Do you want to permanently delete project \"Untitled\"?");
}

TEST(ProjectCommands, UndoWaitsForEveryPendingRequest) {
  TAppState idle;
  idle.Undo.WritingUndoProj = false;
  EXPECT_FALSE(UndoRefused(idle));
  for (bool TAppState::*flag : {&TAppState::Progress, &TAppState::AddProgress, &TAppState::WillOpenProj,
                                &TAppState::WillCloseProj, &TAppState::WillCloseApp}) {
    // Each pass sets one flag on a fresh copy of the idle state, so a flag that UndoRefused did
    // not look at fails by itself.
    TAppState busy = idle;
    busy.*flag = true;
    EXPECT_TRUE(UndoRefused(busy));
  }
  TAppState saving = idle;
  saving.Progress = true;
  EXPECT_FALSE(SaveRefused(saving));  // a save may run beside a long action
  // Progress alone refuses an undo but not a save; with AddProgress set as well, the save is
  // refused too.
  saving.AddProgress = true;
  EXPECT_TRUE(SaveRefused(saving));
}

TEST(ProjectCommands, DroppedRequestsLeaveNothingPending) {
  TAppState app;
  app.WillOpenProj = app.WillCloseProj = app.WillCloseApp = app.DlgBox = true;
  // The name of the next project has to go together with the flags that asked for it.
  app.Files.sNewProjName = "/x/next.qvy";
  DropPendingRequests(app);
  EXPECT_FALSE(app.WillOpenProj || app.WillCloseProj || app.WillCloseApp || app.DlgBox);
  EXPECT_TRUE(app.Files.sNewProjName.empty());
}
