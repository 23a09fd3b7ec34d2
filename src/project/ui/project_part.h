#pragma once
// The project files and undo of the main window: Open, Save, Save As, Close, Delete, the song
// reset, Undo and Redo, the track import, the beat preset lists, and showing the loaded song on
// every control. GUI thread only.
#include <QObject>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "project/beat_presets.h"
#include "project/project_loader.h"
#include "project/undo_store.h"
#include "song/song_types.h"
#include "song/text_lines.h"
#include "window/ui/window_part.h"

class QAction;
class QComboBox;
class QPlainTextEdit;
class QToolButton;

namespace qv {

class IDialogs;
struct TAppState;
struct TProject;

// What the project commands need of the rest of the window. GUI thread only.
class IProjectHost {
 public:
  virtual ~IProjectHost() = default;
  // Where the project dialogs start, and the folder of the file chosen.
  virtual std::string ProjectDialogFolder() const = 0;
  virtual std::string ProjectSaveStart() const = 0;  // Save As: the folder and the name offered
  virtual void RememberProjectFolder(const std::string& file) = 0;
  virtual void PressStop() = 0;  // the transport's Stop
  // Track 0's audio file.
  virtual bool Track0Open() const = 0;
  virtual void CloseTrack0File() = 0;
  virtual void Track0AfterLoad(bool withFile) = 0;  // the equaliser, then (withFile) the file
  // The lyrics memo; its audio file gone with the song.
  virtual QPlainTextEdit* Memo() = 0;
  virtual void LyricsAudioClosed() = 0;
  // The recording format back to 44100 Hz, 16 bits, 1024 frames, its handlers run.
  virtual void ResetRecordFormat() = 0;
  // The MIDI device and channel settings.
  virtual TProjDeviceLines DeviceLines() const = 0;
  virtual void ShowDevice(int group, int instr) = 0;  // CBoxGroup, CBoxMInstr, no handler
  virtual void SendChannelSettings() = 0;
  virtual int KeyboardChannel() const = 0;
  virtual void SetKeyboardChannel(int channel) = 0;  // SpinEditCh, its handler run
  virtual void PitchReset() = 0;
  virtual void EmptyBeatCells(int track) = 0;  // the track row's reset
  // The edit bracket's delayed snapshot: an edit waits for its quiet ticks.
  virtual bool EditWaiting() const = 0;
  virtual void StopEditTimer() = 0;
  // Every other part's controls show what the song holds, without running handlers.
  virtual void ApplyLyricsFont() = 0;  // the memo's font from ComboBoxATxt
  // What the other parts' controls imply: the tempo, the track labels and hints, the cells.
  virtual void ShowSongOnParts() = 0;
};

// The window's buttons and menu items that run the project commands, and the beat lists it
// lays out; a missing one is left out.
struct TProjectControls {
  QToolButton* Open = nullptr;  // SpBtnOpenProj and the rest of the project bar
  QToolButton* Save = nullptr;
  QToolButton* Reset = nullptr;
  QToolButton* Close = nullptr;
  QToolButton* Delete = nullptr;
  std::array<QToolButton*, 2> Undo{};  // SpBtnUndo, SpBtnUndo2
  std::array<QToolButton*, 2> Redo{};
  QAction* MenuOpen = nullptr;  // MenuOpenProject
  QAction* MenuSave = nullptr;
  QAction* MenuSaveAs = nullptr;
  QAction* MenuClose = nullptr;
  QAction* MenuReset = nullptr;  // MenuResetSettings
  std::array<QAction*, kTracks> MenuImport{};  // MenuImport1..12
  std::array<QComboBox*, kBeatListCount> BeatLists{};  // in the order of BeatLists()
};

class TProjectPart : public TWindowPart<IProjectHost> {
  Q_OBJECT
 public:
  TProjectPart(IWindowContext& context, IProjectHost& host);
  ~TProjectPart() override;

  // Once the layout and the menus are built: the project buttons, menu items and beat lists
  // run their commands.
  void ConnectCommands(const TProjectControls& controls);

  int iTrImp = 0;         // the track to import, 0 none
  bool LoadBeat = false;  // a beat preset is being loaded
  TUndoStore& UndoFiles();  // the snapshots in sTempDir
  // Every control, label and hint from the song, and the tempo in force, without running handlers.
  void ShowSong();
  bool WriteProjFile();  // false when the file could not be written (reported)
  bool WriteSnapshot(bool first);  // the next undo snapshot, or snapshot 1 of a new history
  void AskSaveProj();
  void CloseProj();
  void ImportTr();
  void LoadProj();                         // sNewProjName, when WillOpenProj is set
  void LoadProj(const std::string& path);  // the open command for a known file
  TLines MemoLines() const;

 public slots:
  void SpBtnSaveProjClick();
  void MenuSaveProjAsClick();
  void SpBtnOpenProjClick();
  void SpBtnCloseProjClick();
  void SpBtnDeleteProjClick();
  void SpBtnResetSetClick();
  void SpBtnUndoClick();
  void SpBtnRedoClick();
  void BtnImportClick(int track);
  void CBoxBeatsChange(int list);
  void SaveUndoText();
  void SaveUndoProj();

 private:
  TProject& Song() const;
  TAppState& App() const;
  IDialogs& Dialogs() const;
  bool Playing() const;
  TProject SongCopy() const;  // taken under SongLock, to be written outside it
  void UndoStep(int delta);
  void StopForRequest();
  void CarryOutProjectRequest();  // open or close: through Stop, the save question or at once
  void SetPanelText(const char* name, const std::string& text);
  bool ValidProjectFile(const std::string& path, ELoadMode mode);
  void LoadFailed(const std::string& message);
  void FillBeatLists();
  void SelectBeatListsNone();

  QWidget& Window() const;

  std::shared_ptr<TUndoStore> undoStore_;
  std::array<QComboBox*, kBeatListCount> beatLists_{};
};

}  // namespace qv
