// Open, Close, Delete, the song reset and the load of a project into the window.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <filesystem>

#include "window/ui/busy_status.h"
#include "project/project_messages.h"
#include "project/ui/project_part.h"
#include "window/ui/main_bracket.h"
#include "window/ui/widgets.h"
#include "grid/cell_marks.h"
#include "platform/dialogs.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"
#include "platform/folders.h"
#include "project/beat_presets.h"
#include "project/io/demo_install.h"
#include "project/project_commands.h"
#include "song/song_lock.h"
#include "song/text_lines.h"

namespace qv {
namespace {

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

TUndoStore& TProjectPart::UndoFiles() {
  if (!undoStore_ || undoStore_->Dir() != App().Files.sTempDir)
    undoStore_ = std::make_shared<TUndoStore>(App().Files.sTempDir);
  return *undoStore_;
}

bool TProjectPart::ValidProjectFile(const std::string& path, ELoadMode mode) {
  const TProjLoadResult check = ReadProjectFile(path, TProject(), mode);
  if (!check.Ok()) Dialogs().ShowMessage(ProjectMessage(check.Error));
  return check.Ok();
}

void TProjectPart::SpBtnOpenProjClick() {
  if (OpenRefused(App())) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  App().CellUsed = CheckCells(Song().Grid);
  if (!ProjChangeRule(App().CellUsed, App().Files)) App().ProjChange = false;
  App().DlgBox = true;
  const std::string chosen =
      Dialogs().OpenFile("Open project", kProjectFilter, host_.ProjectDialogFolder());
  App().DlgBox = false;
  if (chosen.empty()) return;
  host_.RememberProjectFolder(chosen);
  LoadProj(WithQvyExtension(chosen));
}

void TProjectPart::LoadProj(const std::string& path) {
  if (OpenRefused(App())) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  if (!IsFile(path)) {
    Dialogs().ShowMessage(kProjectNotExists);
    return;
  }
  // A file that cannot be loaded is refused before the open song is closed.
  if (!ValidProjectFile(path, ELoadMode::Open)) return;
  App().WillOpenProj = true;
  App().Files.sNewProjName = path;
  CarryOutProjectRequest();
}

void TProjectPart::SpBtnCloseProjClick() {
  if (CloseRefused(App())) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  if (App().ProjChange) {
    App().CellUsed = CheckCells(Song().Grid);
    if (!ProjChangeRule(App().CellUsed, App().Files)) App().ProjChange = false;
  }
  App().WillCloseProj = true;
  CarryOutProjectRequest();
}

void TProjectPart::SpBtnDeleteProjClick() {
  if (App().Progress || App().AddProgress) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  if (App().Files.sProjName.empty()) {
    Dialogs().ShowMessage(kNoProjectLoaded);
    return;
  }
  if (Dialogs().Confirm(DeleteProjectQuestion(App().Files.sProjName), TDlgButtons::YesNoCancel) !=
      TDlgAnswer::Yes)
    return;
  App().ProjChange = false;
  const std::filesystem::path stem = std::filesystem::path(App().Files.sProjName).replace_extension();
  if (Playing()) {
    App().Transport.Stoppa = true;
    host_.PressStop();
  }
  CloseProj();
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(stem).concat(".qvy"), ec);
  std::filesystem::remove(std::filesystem::path(stem).concat(".txt"), ec);
  App().Files.sTxtFileName.clear();
}

void TProjectPart::CarryOutProjectRequest() {
  // During playback Stop completes the request; stopped, it runs now.
  if (Playing()) {
    StopForRequest();
  } else if (App().ProjChange) {
    AskSaveProj();
  } else {
    CloseProj();
  }
}

void TProjectPart::StopForRequest() {
  // Stop completes a pending open, close or import; where it has not, it is completed here.
  App().Transport.Stoppa = true;
  host_.PressStop();
  if (Playing()) return;
  if (App().WillImport) {
    App().WillImport = false;
    ImportTr();
  }
  if (App().WillOpenProj || App().WillCloseProj) {
    if (App().ProjChange) {
      AskSaveProj();
    } else {
      CloseProj();
    }
  }
}

void TProjectPart::CloseProj() {
  if (!App().Undo.LoadUndoProj) UndoFiles().Clear(App().Undo);
  App().Undo.WriteUndoProj = false;
  if (Playing()) {
    // This stop only ends playback: the requests it would complete are being completed here.
    const bool open = App().WillOpenProj, close = App().WillCloseProj, import = App().WillImport;
    App().WillOpenProj = App().WillCloseProj = App().WillImport = false;
    App().Transport.Stoppa = true;
    host_.PressStop();
    App().WillOpenProj = open;
    App().WillCloseProj = close;
    App().WillImport = import;
  }
  {
    std::lock_guard lock(SongLock());
    Song().Track0.OrigFile.clear();
    for (auto& beat : Song().BeatTracks) beat.WavFile.clear();
    Song().Grid = TProject().Grid;
    Song().TxtFileName.clear();
  }
  if (host_.Track0Open()) host_.CloseTrack0File();
  host_.LyricsAudioClosed();  // the audio file goes, and with it a run or timed lyrics
  App().Files.sOrigFile.clear();
  if (auto* memo = host_.Memo()) {
    const QSignalBlocker block(memo);
    memo->clear();
  }
  App().Files.sProjName.clear();
  App().Files.sTxtFileName.clear();
  SetPanelText("PanelProj", ProjectPanelText(""));
  SelectBeatListsNone();
  App().ProjChange = false;
  App().ClosingProj = true;
  SpBtnResetSetClick();
}

void TProjectPart::SpBtnResetSetClick() {
  if (App().AddProgress) {
    Dialogs().ShowMessage(kBusyMessage);
    return;
  }
  if (!App().Undo.LoadUndoProj && !App().ClosingProj) SaveUndoText();
  App().Undo.WriteUndoProj = false;
  if (!App().ClosingProj) {
    // A user's reset also returns the recording format to 44100 Hz, 16 bits, 1024 frames. (The
    // pauses between these were there for the old audio driver; ours needs none.)
    host_.ResetRecordFormat();
  }
  {
    // The playback and sound settings go back to their defaults; cells, generator settings,
    // drum lists, slots, devices and programs stay.
    std::lock_guard lock(SongLock());
    const TProject fresh;
    Song().Track0.ASyncPos = 0;
    Song().BPMWhole = 90;
    Song().BPMTenths = 0;
    Song().Keyboard = TKeyboardSettings{};
    for (auto& ch : Song().Channels) {
      ch.Vol = 126;
      ch.Pan = 63;
      ch.Mod = 0;
    }
    Song().LyricsColor = fresh.LyricsColor;
    Song().LyricsFontIndex = fresh.LyricsFontIndex;
    Song().Track0.VolumePos = 2000;
    Song().Track0.Solo = Song().Track0.Mute = false;
    for (auto& n : Song().NoteTracks) {
      n.VolumePos = -126;
      n.ManualEntry = false;
      n.Solo = n.Mute = false;
    }
    for (auto& b : Song().BeatTracks) {
      b.VolumePos = -126;
      b.Solo = b.Mute = false;
    }
    Song().RecVolPos = 2000;
    Song().EqPos = fresh.EqPos;
    Song().RepeatCount = 0;
    Song().StopDelay = 1;
    Song().DrumBalPos = 63;
  }
  ShowSong();
  host_.Track0AfterLoad(false);
  host_.SendChannelSettings();
  host_.SetKeyboardChannel(1);
    host_.PitchReset();  // the wheel's centre goes out even when the slider already stands there
  if (!App().Undo.LoadUndoProj && !App().Undo.WritingUndoProj && (App().WillOpenProj || App().ClosingProj))
    WriteSnapshot(true);
  App().WillCloseProj = false;
  if (App().LoadDemo) {
    const std::filesystem::path demo = DemoProjectPath(PublicDir());
    if (IsFile(demo.string())) {
      App().Files.sNewProjName = demo.string();
      App().LoadDemo = false;
      App().WillOpenProj = true;
    }
  }
  // The close is over before the load, so the load's own snapshot is written.
  App().ClosingProj = false;
  if (App().WillOpenProj) {
    App().ProjChange = false;
    LoadProj();
  } else {
    App().CellUsed = CheckCells(Song().Grid);
    App().ProjChange = ProjChangeRule(App().CellUsed, App().Files);
  }
  App().Undo.WriteUndoProj = true;
}

void TProjectPart::LoadFailed(const std::string& message) {
  // Nothing of the file was applied; undo keeps working.
  if (App().Undo.LoadUndoProj) App().Files.sProjName = App().Undo.OpenedProj;
  App().Undo.OpenedProj.clear();
  App().Files.sNewProjName.clear();
  App().WillOpenProj = false;
  LoadBeat = false;
  App().Undo.LoadUndoProj = false;
  App().Progress = false;
  App().Undo.WriteUndoProj = true;
  App().CellUsed = CheckCells(Song().Grid);
  App().ProjChange = ProjChangeRule(App().CellUsed, App().Files);
  Dialogs().ShowMessage(message);
}

void TProjectPart::LoadProj() {
  if (!App().WillOpenProj) return;
  const ELoadMode mode = App().Undo.LoadUndoProj ? ELoadMode::Undo
                         : LoadBeat            ? ELoadMode::BeatPreset
                                               : ELoadMode::Open;
  TProjLoadResult result;
  try {
    std::lock_guard lock(SongLock());
    result = ReadProjectFile(App().Files.sNewProjName, Song(), mode);
  } catch (const std::exception& e) {
    result.Error = {EProjectError::Unexpected, {}, e.what()};
  }
  if (!result.Ok()) {
    LoadFailed(ProjectMessage(result.Error));
    return;
  }
  App().Progress = true;
  const TBusyStatus busy(context_.Window(), mode == ELoadMode::Undo ? std::string()
                                                        : " Loading project file \"" +
                                                              std::filesystem::path(App().Files.sNewProjName).filename().string() +
                                                              "\".");
  TLoadedProject& loaded = *result.Project;
  const std::vector<TProjectError> missing = CheckNamedFiles(loaded.Song, mode, IsFile);
  const int channelBefore = host_.KeyboardChannel();
  {
    std::lock_guard lock(SongLock());
    Song() = std::move(loaded.Song);
  }
  if (mode != ELoadMode::BeatPreset) {
    host_.ShowDevice(loaded.Device.Group, loaded.Device.Instr);
    App().Files.sOrigFile = Song().Track0.OrigFile;
    App().Files.sTxtFileName = Song().TxtFileName;
    if (auto* memo = host_.Memo()) {
      const QSignalBlocker block(memo);
      // A snapshot keeps the lyrics of its moment beside it; a project names its lyrics file.
      const std::string source =
          mode == ELoadMode::Undo
              ? std::filesystem::path(App().Files.sNewProjName).replace_extension(".txt").string()
              : Song().TxtFileName;
      const auto text = source.empty() || !IsFile(source) ? std::nullopt : ReadLines(source);
      // Timed lyrics that the audio file brought stay: with them no text is kept beside a project.
      if (text || !App().Transport.PlayAKar) memo->clear();
      if (text)
        for (const std::string& line : *text) memo->appendPlainText(QString::fromStdString(line));
    }
    App().Undo.TextChanged = false;
  }
  ShowSong();
  host_.Track0AfterLoad(mode != ELoadMode::BeatPreset);  // the equaliser once, then the audio file
  for (const TProjectError& m : missing) Dialogs().ShowMessage(ProjectMessage(m));
  App().Files.sProjName = mode == ELoadMode::Open ? App().Files.sNewProjName : App().Undo.OpenedProj;
  App().Undo.OpenedProj.clear();
  SetPanelText("PanelProj", ProjectPanelText(App().Files.sProjName));
  App().Files.sNewProjName.clear();
  LoadBeat = false;
  // The MIDI output stays the device the user chose; every channel gets its settings again.
  host_.SendChannelSettings();
  host_.SetKeyboardChannel(mode == ELoadMode::BeatPreset ? channelBefore : loaded.Device.KeyboardChannel);
    App().Progress = false;
  App().WillOpenProj = false;
  App().ProjChange = mode == ELoadMode::BeatPreset;
  switch (mode) {
    case ELoadMode::Undo:
      App().CellUsed = CheckCells(Song().Grid);
      App().ProjChange = ProjChangeRule(App().CellUsed, App().Files);
      App().Undo.LoadUndoProj = false;
      break;
    case ELoadMode::BeatPreset: {
      TEditScope edit(context_.Bracket());  // the preset becomes one undo step a moment later
      break;
    }
    case ELoadMode::Open:
      App().Undo.WriteUndoProj = true;
      App().Undo.NewProjOpened = true;
      SaveUndoProj();
      App().ProjChange = false;
      // The load's own control changes armed the delayed snapshot: the snapshot above holds the
      // loaded song already, and nobody has changed anything yet.
      host_.StopEditTimer();
      break;
  }
}

void TProjectPart::FillBeatLists() {
  for (int i = 0; i < kBeatListCount; ++i) {
    QComboBox* box = beatLists_[static_cast<std::size_t>(i)];
    if (!box) continue;
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& item : BeatListItems(i)) box->addItem(QString::fromStdString(item));
    box->setCurrentIndex(0);
    // The user's choice, also of the item already shown ("None" again empties the beats).
    connect(box, &QComboBox::activated, this, [this, i] { CBoxBeatsChange(i); });
  }
}

void TProjectPart::CBoxBeatsChange(int list) {
  try {
    QComboBox* box = beatLists_[static_cast<std::size_t>(list)];
    const int item = box ? box->currentIndex() : 0;
    if (item < 0) return;
    if (item == 0) {
      // "None": the beat cells of tracks 5-12 are emptied, as one undo step; nothing loads.
      TEditScope edit(context_.Bracket());
      for (int t = 5; t <= kTracks; ++t) host_.EmptyBeatCells(t);
      return;
    }
    if (App().Progress || App().AddProgress || App().WillOpenProj) {
      SelectQuietly(box, 0);
      Dialogs().ShowMessage(kBusyMessage);
      return;
    }
    for (int other : OtherBeatLists(list))
      if (QComboBox* b = beatLists_[static_cast<std::size_t>(other)]) SelectQuietly(b, 0);
    const std::string path = BeatPresetPath(App().Files.sAppDir, list, item).string();
    if (!ValidProjectFile(path, ELoadMode::BeatPreset)) {
      SelectQuietly(box, 0);
      return;
    }
    App().Undo.OpenedProj = App().Files.sProjName;
    App().Files.sNewProjName = path;
    App().WillOpenProj = true;
    App().ProjChange = false;
    LoadBeat = true;
    LoadProj();
  } catch (const std::exception& e) {
    LoadFailed(e.what());
  }
}

}  // namespace qv
