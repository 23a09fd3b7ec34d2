#pragma once
// The main window: owns the song and the run-time state. Handlers are thin; they live in
// files by subsystem (startup_handlers.cpp, shutdown_handlers.cpp, view_handlers.cpp, ...).
#include <QMainWindow>
#include <QTimer>
#include <bitset>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/prop_file.h"
#include "grid/position_row.h"
#include "midi/midi_out.h"
#include "platform/dialogs.h"
#include "sequencer/play_length.h"
#include "sequencer/tempo.h"
#include "song/song_types.h"

class QComboBox;
class QHBoxLayout;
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
class TArrangementStrip;
class IBeatSampler;
class TSequencerClock;
struct TTransportParts;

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

  // ---- Transport, tempo and arrangement (src/sequencer/ui) ----
public:
  TTempo Tempo;               // UpdateBPM's figures: BPM, LTh, LT16ms, LT16s
  int Interval = 167;         // TimerBPM's period, ms
  TPlayLength PlayLength;     // SeqMath's figures (LblRepeat, GaugePlay)
  bool ResetRpt_Dly = false;  // Ctrl or Shift held: the repeat and delay buttons reset
  double Tr0Vol = 0.8;        // coefficient last applied to the audio file (track 0)
  QTimer* TimerPlayPos = nullptr;  // play-position check, 200 ms
  TArrangementStrip* SeqManager = nullptr;
  // Beat-track samples; none: beat tracks sound their drum notes. Takes effect at the next Play.
  void SetBeatSampler(IBeatSampler* sampler);
  TSequencerClock& SequencerClock();
  void HaltSequencer();  // every sequencer timer off and silent (shutdown)
  // Keyboard display of the followed track (GUI thread).
  void ResetKeys();
  void ShowNote(int note);
  void SeqMath();  // recompute and show the play length
  // A Solo (solo) or Mute button of track 0..12 changed; its checked state is the new state.
  void SoloMuteChanged(int track, bool solo);
public slots:
  void TimerMainTimer();
  void TimerPlayPosTimer();
  void UpdateBPM();
  void EditBPMDblClick();
  void EditBPMKeyDown(int key, bool ctrl);
  void SpBtnRptClick();
  void SpBtnDlyClick();
  void MenuResetRepeatClick();
  void MenuResetStopDelayClick();
  void SText1Click(int slot);
  void SText1DblClick(int slot);
  void SpBtnBox1Click(int box);
  void SpBtnShow1Click(int track);
private:
  void BuildPanelPlay(QHBoxLayout* row);
  void InitTransport();
  void EndTransport();
  std::shared_ptr<TTransportParts> transport_;
  std::bitset<129> greyKeys_;  // keys shown grey by ShowNote
  // ---- end of transport, tempo and arrangement ----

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

  TFormServices services_;
  std::unique_ptr<IDialogs> ownDialogs_;
  IDialogs* dialogs_ = nullptr;
  bool shown_ = false;
  bool resizing_ = false;
};

// The one main window of the program.
extern TFormMain* FormMain;

}  // namespace qv
