#pragma once
// The main window: owns the song and the run-time state. Handlers are thin; they live in
// files by subsystem (startup_handlers.cpp, shutdown_handlers.cpp, view_handlers.cpp, ...).
#include <QMainWindow>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/prop_file.h"
#include "edit/box_clipboard.h"
#include "grid/position_row.h"
#include "midi/midi_out.h"
#include "platform/dialogs.h"
#include "song/random.h"
#include "song/song_types.h"

class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QScrollArea;
class QSlider;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace qv {

class TCellGridView;
class TMainBracket;
class TFormAbout;
class TFormProp;
class TFormAddToA;
class TFormGuide;
class TFormLargeKeys;
class TFormVstEff;

// What the window needs of the system; tests pass their own.
struct TFormServices {
  std::vector<std::string> Args;        // the command line, argument 0 the program
  std::filesystem::path Executable;     // the running program
  IDialogs* Dialogs = nullptr;          // default: Qt message boxes and file dialogs
  std::function<std::vector<std::string>()> AudioOutputs;
  std::function<std::vector<std::string>()> AudioInputs;
  std::function<std::vector<std::string>()> MidiOutputs;
  std::function<std::vector<std::string>()> MidiInputs;
  std::function<IMWMIDIOut*(int)> MidiOut;  // output interface of MIDI device n
  std::function<void()> KillTask;           // default: leave the event loop
  std::filesystem::path PropertiesFile;     // default: the user's properties file
};

class TFormMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormMain(TFormServices services, QWidget* parent = nullptr);
  ~TFormMain() override;

  // The song and the run-time state.
  TProject Song;
  TAppState App;
  TPropLines PropLines;
  IMWMIDIOut* FMidiOut = nullptr;
  TPositionRow PositionRow;
  TCellGridView* CellGrid = nullptr;  // the one widget that paints all cells
  TMainBracket* Bracket = nullptr;    // the edit bracket and its change timer
  bool Ended = false;  // KillTask has run

  // Secondary windows, created with the main window.
  TFormAbout* FormAbout = nullptr;
  TFormProp* FormProp = nullptr;
  TFormAddToA* FormAddToA = nullptr;
  TFormGuide* FormGuide = nullptr;
  TFormLargeKeys* FormLargeKeys = nullptr;
  TFormVstEff* FormVstEff = nullptr;

  // Window timers of the GUI thread.
  QTimer* TimerMess = nullptr;  // start-up stages, 1 s; its stage is TimerMessStage
  int TimerMessStage = 0;
  QTimer* TimerMain = nullptr;  // elapsed-time clock, 1 s: enabled exactly while playing

  IDialogs& Dialogs() { return *dialogs_; }
  bool Playing() const;  // TimerMain enabled or paused

  template <class W>
  W* Ctl(const char* name) const { return findChild<W*>(QString::fromLatin1(name)); }

public slots:
  void FormCreate();
  void FormShow();
  void TimerMessTimer();
  void CBoxPlayChange();
  void WritePropFile();
  void SpBtnExitClick();
  void BeforeClose();
  void SpBtnPlayClick();
  void SpBtnPauseClick();
  void SpBtnStopClick();
  void MenuAboutClick();
  void FormResize();
  void SpBtnAudioShowClick();
  void SpBtnAdvClick();
  void SpBtnEnlargeClick();
  void SpBtnTestClick() {}
  void SpBtnTest2Click() {}
  void KillTask();
  // Cells: a click toggles the mark, a double-click clears the cell.
  void a1Click(int masknr);
  void a1DblClick(int masknr);
  void SaveUndoText() {}
  void SaveUndoProj();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildMenus();
  void BuildPanelMidi(QVBoxLayout* column);
  void BuildGridArea(QVBoxLayout* column);
  void BuildNoteTrackRow(QWidget* row, int track);
  void BuildBeatTrackRow(QWidget* row, int track);
  void BuildPanelMainP(QVBoxLayout* column);
  void BuildPanelControls(QVBoxLayout* column);
  void BuildPanelTest(QVBoxLayout* column);
  void PlaceCellRows();
  void ApplyProperties();
  TPropSettings LiveSettings() const;
  void SendChannelSettings();
  void DeleteStaleSnapshots();
  void BusyWait(int ms);

  // Track controls: the per-track controls of the grid rows, the Create buttons and box
  // drag-and-drop (src/edit/ui/). A family of controls has one handler taking the track.
public:
  TMtRandom Rng;              // the program's one random generator, seeded at start-up
  TBoxClipboard BoxClipboard;
  void CBoxRoot1Change(int track);
  void CBoxKey1Change(int track);
  void SpinSeq1Change(int track);  // note and beat tracks
  void SpinDens1Change(int track);
  void SpinWidth1Change(int track);
  void CBoxUpDown1Change(int track);
  void SpBtnMode1Click(int track);
  void SpBtnSeven1Click(int track);
  void SpinInterval1Change(int track);
  void SpinInterval1DblClick(int track);
  void SpBtnKeyBrd1Click(int track);
  void Spin1ChChange(int track);
  void SpinCast1Change(int track);
  void CBoxCast1Change(int track);
  void SpBtnCreate1Click(int track);
  void SpBtnCreateMelodyClick();
  void SpBtnCreateChordClick();
  void SpBtnCreateBassClick();
  void SpBtnReset1Click(int track);
  void SpBtnDiv1Click(int track);
  void SpBtnSolo0Click(int track);
  void SpBtnMute0Click(int track);
  void TrackBarVol0Change(int track);
  void CBoxDrum5Change(int track);
  void SpinDens5Change(int track);
  void SpBtnRandom5Click(int track);
  void SpBtnOpenWaveClick(int track);
  void SpBtnCloseWaveClick(int track);
  void GBoxTr1_1DragStart(int track, int box);  // captures the box
  void GBoxTr1_1DragOver();
  void GBoxTr1_1DragDrop(int track, int box);
  void RefreshTrackChannels();  // the channel refresh of tracks 1-4, at start-up
private:
  void StpTr(int track);
  void Stp1_4();
  void AllChannelsOff();
  void ConnectTrackControls();  // song-level Create buttons and box drag-and-drop
  void ShowSoloMute();
  void ShowPlayMode(int track);
  void ShowVolumeHint(int track);
  void SetGlyph(QToolButton* button, const char* file);
  // End of track controls.

  TFormServices services_;
  std::unique_ptr<IDialogs> ownDialogs_;
  IDialogs* dialogs_ = nullptr;
  bool shown_ = false;
  bool resizing_ = false;
};

// The one main window of the program.
extern TFormMain* FormMain;

}  // namespace qv
