// Undo snapshots, Undo and Redo, track import, and the wiring of the project commands.
#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>
#include <exception>
#include <filesystem>

#include "grid/cell_marks.h"
#include "platform/dialogs.h"
#include "project/beat_presets.h"
#include "project/project_commands.h"
#include "project/project_messages.h"
#include "project/track_import.h"
#include "project/ui/project_part.h"
#include "song/song_lock.h"
#include "song/text_lines.h"
#include "window/app_state.h"
#include "window/contained.h"
#include "window/ui/busy_status.h"
#include "window/ui/main_bracket.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

// Exceptions never leave a handler: they are shown and the program goes on.
template <class F>
void Guarded(IWindowContext& context, F&& action) {
  // The action may have thrown while Progress was set, skipping the line that clears it. It is
  // cleared before the message appears, so the window is not left busy.
  Contained(static_cast<F&&>(action), [&context](const char* what) {
    context.App().Progress = false;
    context.Dialogs().ShowMessage(what);
  });
}

}  // namespace

// Returns false after reporting a failed write, but the flags and the change mark are brought up
// to date either way. WritingUndoProj is set for the duration and makes SaveUndoText and
// SnapshotWanted decline a second snapshot meanwhile.
bool TProjectPart::WriteSnapshot(bool first) {
  // The earlier state is put back at the end instead of false, so a snapshot taken inside a longer
  // operation does not end that operation's busy state.
  const bool wasBusy = App().Progress;
  App().Undo.WritingUndoProj = true;
  App().Progress = true;
  TProjectError error;
  try {
    const TUndoLyrics lyrics{App().Transport.PlayAKar, MemoLines()};
    const TProjDeviceLines device = host_.DeviceLines();
    const TProject song = SongCopy();  // written outside the song lock
    error = first ? UndoFiles().WriteFirst(App().Undo, song, device, lyrics)
                  : UndoFiles().WriteNext(App().Undo, song, device, lyrics);
  } catch (const std::exception& e) {
    error = {EProjectError::Unexpected, {}, e.what()};
  }
  App().Progress = wasBusy;
  App().Undo.WritingUndoProj = false;
  // SaveUndoProj clears this flag before calling; setting it again lets the next edit have its
  // snapshot.
  App().Undo.WriteUndoProj = true;
  App().CellUsed = CheckCells(Song().Grid);
  App().ProjChange = App().Undo.NewProjOpened ? false : ProjChangeRule(App().CellUsed, App().Files);
  if (error) Dialogs().ShowMessage(ProjectMessage(error));
  return !error;
}

// Needs a modified, non-empty memo with TextChanged set, and no karaoke playback, snapshot write
// or undo load under way. TextChanged is cleared before the write, so the same text does not
// produce a second snapshot.
void TProjectPart::SaveUndoText() {
  auto* memo = host_.Memo();
  if (!memo || !memo->document()->isModified() || !App().Undo.TextChanged || memo->toPlainText().isEmpty() ||
      App().Transport.PlayAKar || App().Undo.WritingUndoProj || App().Undo.LoadUndoProj)
    return;
  App().Undo.TextChanged = false;
  App().Undo.WriteUndoProj = true;
  WriteSnapshot(false);
}

// CellUsed and ProjChange are worked out again even when no snapshot is wanted. NewProjOpened is
// used up here: the first call after opening leaves the project unchanged, later calls follow
// ProjChangeRule. It is reset after WriteSnapshot, which reads it too.
void TProjectPart::SaveUndoProj() {
  if (SnapshotWanted(App())) {
    App().Undo.WriteUndoProj = false;
    WriteSnapshot(false);
  }
  {
    std::lock_guard lock(SongLock());
    App().CellUsed = CheckCells(Song().Grid);
  }
  App().ProjChange = ProjChangeRule(App().CellUsed, App().Files);
  if (App().Undo.NewProjOpened) {
    App().Undo.NewProjOpened = false;
    App().ProjChange = false;
  }
}

// Pending text and edits are saved first, so undo has a state to come back to. At snapshot 4 of 4,
// unsaved text becomes 5, and the step of -1 then loads 4. For a redo, the new snapshot is the
// highest, so there is nothing beyond it to load.
void TProjectPart::UndoStep(int delta) {
  if (UndoRefused(App())) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  SaveUndoText();
  // An edit still waiting for its quiet ticks becomes its own step first.
  if (host_.EditWaiting() && App().Undo.WriteUndoProj) SaveUndoProj();
  // EditWaiting has to be asked before this call, which ends the wait.
  host_.StopEditTimer();
  // The snapshot is read and checked before the song is closed.
  const TUndoLoad step = UndoFiles().Step(App().Undo, delta, Song());
  // Step does not move iUndoNr, so after a failed read the song, the position and the open request
  // are all as before.
  if (!step.Load.Ok()) {
    Dialogs().ShowMessage(ProjectMessage(step.Load.Error));
    return;
  }
  SelectBeatListsNone();
  // The snapshot is loaded as an ordinary open request: sNewProjName gets its path, while
  // OpenedProj keeps the project's real name. LoadUndoProj holds off new snapshots meanwhile. All
  // of this is set before the stop or close below, which carries the request on.
  App().Undo.LoadUndoProj = true;
  App().Undo.OpenedProj = App().Files.sProjName;
  App().Undo.iUndoNr = step.UndoNr;
  App().WillOpenProj = true;
  App().Files.sNewProjName = UndoFiles().SnapshotPath(step.UndoNr).string();
  App().ProjChange = false;
  if (Playing()) {
    StopForRequest();
  } else {
    CloseProj();
  }
}

void TProjectPart::SpBtnUndoClick() {
  Guarded(context_, [this] { UndoStep(-1); });
}

void TProjectPart::SpBtnRedoClick() {
  Guarded(context_, [this] { UndoStep(+1); });
}

// iTrImp keeps the track number while the transport stops, since ImportTr takes no argument.
void TProjectPart::BtnImportClick(int track) {
  iTrImp = track;
  if (Playing()) {
    App().WillImport = true;
    StopForRequest();
  } else {
    ImportTr();
  }
}

void TProjectPart::ImportTr() {
  if (ImportRefused(App())) {
    iTrImp = 0;
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  // A waiting open request wins over the import, as the song is about to be replaced. The exits up
  // to here clear iTrImp, so a refused import leaves no track behind.
  if (App().WillOpenProj || iTrImp < 1 || iTrImp > kTracks) {
    iTrImp = 0;
    return;
  }
  // Taken into a local and cleared before the dialog, so later returns need no cleanup.
  const int track = iTrImp;
  iTrImp = 0;
  App().DlgBox = true;
  std::string path = Dialogs().OpenFile("Import track", kProjectFilter, host_.ProjectDialogFolder());
  App().DlgBox = false;
  if (path.empty()) return;
  path = WithQvyExtension(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    Dialogs().ShowMessage(kProjectNotExists);
    return;
  }
  TProjectError error;
  const auto lines = ReadProjectLines(path, error);
  if (!lines) {
    Dialogs().ShowMessage(ProjectMessage(error));
    return;
  }
  TTrackImportResult result;
  {
    std::lock_guard lock(SongLock());
    // The result carries a whole song, not just one track. It is checked and its WAV file looked
    // up before the assignment below puts it in place.
    result = ImportTrackLines(*lines, Song(), track);
  }
  if (!result.Ok()) {
    Dialogs().ShowMessage(ProjectMessage(result.Error));
    return;
  }
  const TBusyStatus busy(context_.Window(), " Importing track data from " + std::filesystem::path(path).filename().string() + ".");
  // A missing WAV file is reported and the track imported without it.
  const std::optional<TProjectError> missing =
      IsBeatTrack(track) ? DropMissingWave(*result.Song, track,
                                           [](const std::string& p) {
                                             std::error_code e;
                                             return std::filesystem::is_regular_file(p, e);
                                           })
                         : std::nullopt;
  {
    // The edit scope opens before the lock and so closes after it: locals are destroyed in reverse
    // order, and the bracket's end runs with SongLock released.
    TEditScope edit(context_.Bracket());
    std::lock_guard lock(SongLock());
    Song() = std::move(*result.Song);
  }
  ShowSong();
  // ShowSong runs no handlers, so the imported channel settings have to be sent separately.
  host_.SendChannelSettings();
  App().ProjChange = true;
  if (missing) Dialogs().ShowMessage(ProjectMessage(*missing));
}

void TProjectPart::ConnectCommands(const TProjectControls& c) {
  // The outer lambda copies slot because it outlives this call; the inner one can use references.
  // It takes no arguments, so the checked state sent by clicked and triggered is dropped.
  const auto command = [this](void (TProjectPart::*slot)()) {
    return [this, slot] { Guarded(context_, [&] { (this->*slot)(); }); };
  };
  const std::pair<QToolButton*, void (TProjectPart::*)()> buttons[] = {
      {c.Open, &TProjectPart::SpBtnOpenProjClick},   {c.Save, &TProjectPart::SpBtnSaveProjClick},
      {c.Reset, &TProjectPart::SpBtnResetSetClick},  {c.Close, &TProjectPart::SpBtnCloseProjClick},
      {c.Delete, &TProjectPart::SpBtnDeleteProjClick}, {c.Undo[0], &TProjectPart::SpBtnUndoClick},
      {c.Undo[1], &TProjectPart::SpBtnUndoClick},    {c.Redo[0], &TProjectPart::SpBtnRedoClick},
      {c.Redo[1], &TProjectPart::SpBtnRedoClick}};
  for (auto [button, slot] : buttons)
    if (button) connect(button, &QToolButton::clicked, this, command(slot));
  const std::pair<QAction*, void (TProjectPart::*)()> items[] = {
      {c.MenuOpen, &TProjectPart::SpBtnOpenProjClick},   {c.MenuSave, &TProjectPart::SpBtnSaveProjClick},
      {c.MenuSaveAs, &TProjectPart::MenuSaveProjAsClick}, {c.MenuClose, &TProjectPart::SpBtnCloseProjClick},
      {c.MenuReset, &TProjectPart::SpBtnResetSetClick}};
  for (auto [action, slot] : items)
    if (action) connect(action, &QAction::triggered, this, command(slot));
  // Track t uses entry t - 1, so track 1 is entry 0. t is captured by value, giving each menu item
  // its own track.
  for (int t = 1; t <= kTracks; ++t)
    if (QAction* a = c.MenuImport[static_cast<std::size_t>(t - 1)])
      connect(a, &QAction::triggered, this, [this, t] { Guarded(context_, [&] { BtnImportClick(t); }); });
  // FillBeatLists takes no argument, so the lists must be stored before it runs.
  beatLists_ = c.BeatLists;
  FillBeatLists();
}

}  // namespace qv
