// Save, Save As and the save question.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <exception>
#include <filesystem>

#include "project/project_messages.h"
#include "project/ui/project_part.h"
#include "grid/cell_marks.h"
#include "platform/dialogs.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"
#include "project/project_commands.h"
#include "project/project_writer.h"
#include "song/song_lock.h"

namespace qv {

// A missing or empty memo gives no lines at all, not one empty line. Otherwise empty lines are
// kept: the text "a", a line break and nothing more gives two lines, "a" and "".
TLines TProjectPart::MemoLines() const {
  auto* memo = host_.Memo();
  if (!memo || memo->toPlainText().isEmpty()) return {};
  TLines lines;
  for (const QString& l : memo->toPlainText().split('\n')) lines.push_back(l.toStdString());
  return lines;
}

// The returned copy is complete before the guard is destroyed, so the whole song is read under the
// lock. A caller must not already hold SongLock when it calls this.
TProject TProjectPart::SongCopy() const {
  std::lock_guard lock(SongLock());
  return Song();
}

void TProjectPart::SetPanelText(const char* name, const std::string& text) {
  if (auto* panel = Window().findChild<QLabel*>(QString::fromLatin1(name)))
    panel->setText(QString::fromStdString(text));
}

// Writes to the name in sProjName, so Save As has to set that name first. After a success it also
// carries out the open, close or exit that was waiting for the save.
bool TProjectPart::WriteProjFile() {
  const std::string& name = App().Files.sProjName;
  App().Progress = true;
  context_.ShowStatus(" Saving project file \"" + std::filesystem::path(name).filename().string() + "\".");
  TSaveResult result;
  try {
    const TLyricsToSave lyrics{App().Transport.PlayAKar, MemoLines()};
    const TProjDeviceLines device = host_.DeviceLines();
    // The file is written from a copy: the timer thread never waits on the disk.
    result = SaveProjectFile(name, SongCopy(), device, lyrics);
  } catch (const std::exception& e) {
    // An exception becomes an ordinary failed result, so the status text and Progress are still
    // reset below and the error is reported in one place.
    result.Ok = false;
    result.Error = {EProjectError::Unexpected, {}, e.what()};
  }
  context_.ShowStatus("");
  App().Progress = false;
  if (!result.Ok) {
    // The old file is whole and the changes stay marked; nothing that waited for the save runs.
    Dialogs().ShowMessage(ProjectMessage(result.Error));
    App().WillOpenProj = App().WillCloseProj = App().WillCloseApp = false;
    App().Files.sNewProjName.clear();
    return false;
  }
  {
    std::lock_guard lock(SongLock());
    Song().TxtFileName = result.TxtFileName;
  }
  App().Files.sTxtFileName = result.TxtFileName;
  SetPanelText("PanelProj", ProjectPanelText(name));
  App().ProjChange = false;
  // ProjChange is already false here, as it is when AskSaveProj goes on after a No. WillOpenProj
  // stays set, so the close can still lead on to the file in sNewProjName.
  if (App().WillOpenProj || App().WillCloseProj) {
    App().WillCloseProj = false;
    CloseProj();
  }
  if (App().WillCloseApp) host_.PressStop();
  return true;
}

void TProjectPart::SpBtnSaveProjClick() {
  if (SaveRefused(App())) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  if (!App().Files.sProjName.empty()) {
    WriteProjFile();
  } else {
    MenuSaveProjAsClick();
  }
}

void TProjectPart::MenuSaveProjAsClick() {
  if (SaveRefused(App())) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  App().DlgBox = true;
  std::string path = Dialogs().SaveFile("Save project", kProjectFilter, host_.ProjectSaveStart());
  if (path.empty()) {
    DropPendingRequests(App());
    App().Progress = false;
    return;
  }
  // The extension is added before the existence test, so the question about replacing a file
  // concerns the name that will really be written.
  path = WithQvyExtension(path);
  host_.RememberProjectFolder(path);
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    const TDlgAnswer answer = Dialogs().Confirm(ReplaceFileQuestion(path), TDlgButtons::YesNoCancel);
    if (answer != TDlgAnswer::Yes) {
      DropPendingRequests(App());
      if (answer == TDlgAnswer::Cancel) App().Progress = false;
      return;
    }
  }
  // WriteProjFile takes its target from sProjName, so the new name is set before the write. The
  // old one comes back on failure, and the next Save goes to the former file.
  const std::string old = App().Files.sProjName;
  App().Files.sProjName = path;
  App().DlgBox = false;
  if (!WriteProjFile()) App().Files.sProjName = old;
}

// Yes leaves the waiting open or close flags alone, because WriteProjFile acts on them once the
// file is written. No clears ProjChange and closes at once. Any other answer drops the request and
// the file name that came with it.
void TProjectPart::AskSaveProj() {
  switch (Dialogs().Confirm(SaveChangesQuestion(App().Files.sProjName), TDlgButtons::YesNoCancel)) {
    case TDlgAnswer::Yes:
      SpBtnSaveProjClick();
      break;
    case TDlgAnswer::No:
      App().ProjChange = false;
      CloseProj();
      break;
    default:
      App().Files.sNewProjName.clear();
      App().WillOpenProj = App().WillCloseProj = false;
      App().Progress = false;
      break;
  }
}

}  // namespace qv
