// Undo snapshots, Undo and Redo, track import, and the wiring of the project commands.
#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>
#include <exception>
#include <filesystem>

#include "window/ui/busy_status.h"
#include "app/ui/form_main.h"
#include "window/ui/main_bracket.h"
#include "window/ui/widgets.h"
#include "grid/cell_marks.h"
#include "project/beat_presets.h"
#include "project/project_commands.h"
#include "project/track_import.h"
#include "song/song_lock.h"
#include "song/text_lines.h"

namespace qv {
namespace {

// Exceptions never leave a handler: they are shown and the program goes on.
template <class F>
void Guarded(TFormMain& f, F&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    f.App.Progress = false;
    f.Dialogs().ShowMessage(e.what());
  }
}

}  // namespace

bool TFormMain::WriteSnapshot(bool first) {
  const bool wasBusy = App.Progress;
  App.Undo.WritingUndoProj = true;
  App.Progress = true;
  std::string error;
  try {
    const TUndoLyrics lyrics{App.Transport.PlayAKar, MemoLines()};
    const TProjDeviceLines device = DeviceLines();
    const TProject song = SongCopy();  // written outside the song lock
    error = first ? UndoFiles().WriteFirst(App.Undo, song, device, lyrics)
                  : UndoFiles().WriteNext(App.Undo, song, device, lyrics);
  } catch (const std::exception& e) {
    error = e.what();
  }
  App.Progress = wasBusy;
  App.Undo.WritingUndoProj = false;
  App.Undo.WriteUndoProj = true;
  App.CellUsed = CheckCells(Song.Grid);
  App.ProjChange = App.Undo.NewProjOpened ? false : ProjChangeRule(App.CellUsed, App.Files);
  if (!error.empty()) Dialogs().ShowMessage(error);
  return error.empty();
}

void TFormMain::SaveUndoText() {
  auto* memo = Ctl<QPlainTextEdit>("MemoATxt");
  if (!memo || !memo->document()->isModified() || !App.Undo.TextChanged || memo->toPlainText().isEmpty() ||
      App.Transport.PlayAKar || App.Undo.WritingUndoProj || App.Undo.LoadUndoProj)
    return;
  App.Undo.TextChanged = false;
  App.Undo.WriteUndoProj = true;
  WriteSnapshot(false);
}

void TFormMain::SaveUndoProj() {
  if (SnapshotWanted(App)) {
    App.Undo.WriteUndoProj = false;
    WriteSnapshot(false);
  }
  {
    std::lock_guard lock(SongLock());
    App.CellUsed = CheckCells(Song.Grid);
  }
  App.ProjChange = ProjChangeRule(App.CellUsed, App.Files);
  if (App.Undo.NewProjOpened) {
    App.Undo.NewProjOpened = false;
    App.ProjChange = false;
  }
}

void TFormMain::UndoStep(int delta) {
  if (UndoRefused(App)) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  SaveUndoText();
  // An edit still waiting for its quiet ticks becomes its own step first.
  if (Bracket->TimerChanging()->isActive() && App.Undo.WriteUndoProj && Bracket->State().Tag < 3)
    SaveUndoProj();
  Bracket->TimerChanging()->stop();
  // The snapshot is read and checked before the song is closed.
  const TUndoLoad step = UndoFiles().Step(App.Undo, delta, Song);
  if (!step.Load.Ok()) {
    Dialogs().ShowMessage(step.Load.Error);
    return;
  }
  for (const TBeatList& list : BeatLists())
    if (auto* box = Ctl<QComboBox>(list.Name)) SelectQuietly(box, 0);
  App.Undo.LoadUndoProj = true;
  App.Undo.OpenedProj = App.Files.sProjName;
  App.Undo.iUndoNr = step.UndoNr;
  App.WillOpenProj = true;
  App.Files.sNewProjName = UndoFiles().SnapshotPath(step.UndoNr).string();
  App.ProjChange = false;
  if (Playing()) {
    StopForRequest();
  } else {
    CloseProj();
  }
}

void TFormMain::SpBtnUndoClick() {
  Guarded(*this, [this] { UndoStep(-1); });
}

void TFormMain::SpBtnRedoClick() {
  Guarded(*this, [this] { UndoStep(+1); });
}

void TFormMain::BtnImportClick(int track) {
  iTrImp = track;
  if (Playing()) {
    App.WillImport = true;
    StopForRequest();
  } else {
    ImportTr();
  }
}

void TFormMain::ImportTr() {
  if (ImportRefused(App)) {
    iTrImp = 0;
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  if (App.WillOpenProj || iTrImp < 1 || iTrImp > kTracks) {
    iTrImp = 0;
    return;
  }
  const int track = iTrImp;
  iTrImp = 0;
  App.DlgBox = true;
  std::string path = Dialogs().OpenFile("Import track", kProjectFilter, Folders.ProjectDialogFolder());
  App.DlgBox = false;
  if (path.empty()) return;
  path = WithQvyExtension(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    Dialogs().ShowMessage(kProjectNotExists);
    return;
  }
  std::string error;
  const auto lines = ReadProjectLines(path, error);
  if (!lines) {
    Dialogs().ShowMessage(error);
    return;
  }
  TTrackImportResult result;
  {
    std::lock_guard lock(SongLock());
    result = ImportTrackLines(*lines, Song, track);
  }
  if (!result.Ok()) {
    Dialogs().ShowMessage(result.Error);
    return;
  }
  const TBusyStatus busy(*this, " Importing track data from " + std::filesystem::path(path).filename().string() + ".");
  // A missing WAV file is reported and the track imported without it.
  const std::optional<std::string> missing =
      IsBeatTrack(track) ? DropMissingWave(*result.Song, track,
                                           [](const std::string& p) {
                                             std::error_code e;
                                             return std::filesystem::is_regular_file(p, e);
                                           })
                         : std::nullopt;
  {
    TEditScope edit(*Bracket);
    std::lock_guard lock(SongLock());
    Song = std::move(*result.Song);
  }
  ShowSong();
  SendChannelSettings();
  App.ProjChange = true;
  if (missing) Dialogs().ShowMessage(*missing);
}

void TFormMain::ConnectProjectCommands() {
  const auto button = [this](const char* name, void (TFormMain::*slot)()) {
    if (auto* b = Ctl<QToolButton>(name))
      connect(b, &QToolButton::clicked, this, [this, slot] { Guarded(*this, [&] { (this->*slot)(); }); });
  };
  const auto menu = [this](const char* name, void (TFormMain::*slot)()) {
    if (auto* a = Ctl<QAction>(name))
      connect(a, &QAction::triggered, this, [this, slot] { Guarded(*this, [&] { (this->*slot)(); }); });
  };
  button("SpBtnOpenProj", &TFormMain::SpBtnOpenProjClick);
  button("SpBtnSaveProj", &TFormMain::SpBtnSaveProjClick);
  button("SpBtnResetSet", &TFormMain::SpBtnResetSetClick);
  button("SpBtnCloseProj", &TFormMain::SpBtnCloseProjClick);
  button("SpBtnDeleteProj", &TFormMain::SpBtnDeleteProjClick);
  for (const char* name : {"SpBtnUndo", "SpBtnUndo2"}) button(name, &TFormMain::SpBtnUndoClick);
  for (const char* name : {"SpBtnRedo", "SpBtnRedo2"}) button(name, &TFormMain::SpBtnRedoClick);
  menu("MenuOpenProject", &TFormMain::SpBtnOpenProjClick);
  menu("MenuSaveProj", &TFormMain::SpBtnSaveProjClick);
  menu("MenuSaveProjAs", &TFormMain::MenuSaveProjAsClick);
  menu("MenuCloseProject", &TFormMain::SpBtnCloseProjClick);
  menu("MenuResetSettings", &TFormMain::SpBtnResetSetClick);
  for (int t = 1; t <= kTracks; ++t) {
    if (auto* a = Ctl<QAction>(QString("MenuImport%1").arg(t).toLatin1()))
      connect(a, &QAction::triggered, this, [this, t] { Guarded(*this, [&] { BtnImportClick(t); }); });
    if (auto* b = Ctl<QToolButton>(QString("BtnImport%1").arg(t).toLatin1()))
      connect(b, &QToolButton::clicked, this, [this, t] { Guarded(*this, [&] { BtnImportClick(t); }); });
  }
  FillBeatLists();
}

}  // namespace qv
