/*
 * Picks the start-up project from the command line and walks the start-up timer through its
 * stages: audio settings, the demo offer, then the final set-up. The stage number belongs to the
 * caller and moves on within a tick as far as its conditions allow. DlgBox is shared by the stages
 * to keep a second box from opening over the first.
 */
#include "app/startup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

namespace qv {

std::string ExtractLongPathName(const std::string& path) {
  std::error_code ec;
  const auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? path : full.string();
}

TStartFile ParseCommandLine(const std::vector<std::string>& args,
                            std::string (*longPath)(const std::string&)) {
  TStartFile result;
  for (const auto& arg : args) {
    std::string ext = std::filesystem::path(arg).extension().string();
    // The unsigned char parameter keeps tolower defined for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".qvy") {
      result.sStrtFileName = longPath ? longPath(arg) : arg;
      result.LoadStartFile = true;
    } else {
      // LoadStartFile stays set here: "a.qvy b.txt" ends with true and an empty name.
      result.sStrtFileName.clear();
    }
  }
  return result;
}

namespace {

// A timer tick that arrives while the message is open finds DlgBox set and opens no box of its
// own.
void TellOnce(TAppState& app, IStartupHost& host, const std::string& message) {
  app.DlgBox = true;
  host.Dialogs().ShowMessage(message);
  app.DlgBox = false;
}

}  // namespace

void TimerMessTick(int& stage, TAppState& app, const TPropLines& props, IStartupHost& host) {
  // Without an output no stage runs; while the sound server has yet to answer, the next tick
  // simply asks again.
  if (!host.HasAudioOutput()) {
    if (host.AwaitingSoundServer()) return;
    host.EndForMissingAudioDevice();
    return;
  }
  // There is no DirectX to look for: the libraries are linked into the program.
  if (stage == 0) stage = 1;

  // exchange empties the field before the box opens, so the error is told once.
  if (stage == 1 && !app.PropReadError.empty() && !app.DlgBox)
    TellOnce(app, host, PropReadFailedMessage(std::exchange(app.PropReadError, {})));
  if (stage == 1 && !app.PropMovedTo.empty() && !app.DlgBox)
    TellOnce(app, host, PropMovedAsideMessage(std::exchange(app.PropMovedTo, {})));

  if (stage == 1 && app.ChooseProp && !host.PropertiesVisible() && !app.DlgBox) {
    app.ChooseProp = false;
    app.DlgBox = true;
    host.Dialogs().ShowMessage(kSelectAudioSettings);
    host.ShowPropertiesDialog();
    app.DlgBox = false;
    if (stage == 1) stage = 2;
  }
  // An untold read error holds stage 1, so the later stages wait until it has been shown.
  if (!app.ChooseProp && app.PropReadError.empty() && stage == 1) stage = 2;

  if (stage == 2 && app.LoadDemo && !host.PropertiesVisible() && !app.DlgBox) {
    // A project named on the command line takes the place of the demo offer.
    if (!app.Files.sStrtFileName.empty()) {
      app.LoadDemo = false;
    } else {
      app.DlgBox = true;
      const TDlgAnswer answer = host.Dialogs().Confirm(kLoadDemoQuestion, TDlgButtons::YesNo);
      if (answer == TDlgAnswer::Yes) {
        app.ClosingProj = true;
        host.ResetSongWithDemo();
        app.DlgBox = false;
      } else {
        app.DlgBox = false;
        app.LoadDemo = false;
      }
    }
    // The stage is tested again because it is a reference that a tick during the question could
    // have changed.
    if (stage == 2) stage = 3;
  }
  if (!app.LoadDemo && stage == 2) stage = 3;

  if (stage == 3) {
    host.ScrollKeyboardTo(588);
    // The size test comes first because the properties may hold fewer than 32 lines.
    host.SetMaximized(props.size() > 31 && props[31] == "1");
    app.Undo.iUndoNrMax = 1;
    app.Undo.iUndoNr = 1;
    host.WriteFirstUndoSnapshot();
    if (app.LoadStartFile && host.FileExists(app.Files.sStrtFileName)) {
      if (app.AllWindowsReady()) {
        app.DlgBox = false;
        app.Files.sNewProjName = app.Files.sStrtFileName;
        app.ProjChange = false;
        app.WillOpenProj = true;
        host.OpenStartProject(app.Files.sStrtFileName);
      }
    } else {
      app.DlgBox = false;
      app.Files.sStrtFileName.clear();
    }
    // Stage 0 and the stopped timer belong together: another tick would begin the stages afresh.
    stage = 0;
    host.StopStartupTimer();
    app.DlgBox = false;
  }
}

}  // namespace qv
