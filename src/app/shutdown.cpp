/*
 * Ends the program in two passes with Stop between them. The first pass writes the properties file
 * and presses Stop, whose last step is ContinueExit; that settles unsaved changes, sets ReadyClose
 * and calls BeforeClose again for the pass that ends the program.
 */
#include "app/shutdown.h"

#include "project/project_messages.h"

namespace qv {

void BeforeClose(TAppState& app, IShutdownHost& host) {
  if (app.Progress) {
    if (host.Dialogs().Confirm(kBusyCloseQuestion, TDlgButtons::YesNo) == TDlgAnswer::Yes) {
      app.Progress = false;
      host.SetNormalCursor();
      host.KillTask();
    }
    return;
  }
  if (app.ReadyClose) {
    host.Pause(50);
    host.StopAudioAndTimers();
    host.DeleteUndoSnapshots();
    host.Pause(50);
    host.KillTask();
    return;
  }
  app.CellUsed = host.CheckCells();
  // An empty grid with no project or text file behind it has nothing to lose, so no question
  // follows.
  if (!app.CellUsed && app.Files.sOrigFile.empty() && app.Files.sTxtFileName.empty()) app.ProjChange = false;
  // Set before PressStop, since ContinueExit returns at once without it.
  app.WillCloseApp = true;
  host.WritePropFile();
  app.Transport.Stoppa = true;
  host.PressStop();
}

void ContinueExit(TAppState& app, IShutdownHost& host) {
  if (!app.WillCloseApp || app.ClosingRec) return;
  host.Pause(50);
  if (!app.ProjChange) {
    host.SetNormalCursor();
    app.ReadyClose = true;
    host.Pause(50);
    BeforeClose(app, host);
    return;
  }
  switch (host.Dialogs().Confirm(SaveChangesQuestion(app.Files.sProjName), TDlgButtons::YesNoCancel)) {
    case TDlgAnswer::Yes:
      host.PressSave();  // the save presses Stop again when the file is written
      break;
    case TDlgAnswer::No:
      app.ProjChange = false;
      app.ReadyClose = true;
      host.Pause(50);
      BeforeClose(app, host);
      break;
    default:
      // Cancel, or any other answer, withdraws the exit.
      app.WillCloseApp = false;
      app.Progress = false;
      host.SetNormalCursor();
      break;
  }
}

}  // namespace qv
