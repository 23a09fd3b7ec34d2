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
#include "midi/midi_in_rules.h"
#include "midi/midi_out.h"
#include "midi/sounding_keys.h"
#include "platform/dialogs.h"
#include "project/project_loader.h"
#include "project/undo_store.h"
#include "sequencer/play_length.h"
#include "sequencer/tempo.h"
#include "song/random.h"
#include "song/song_types.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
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
class TKeyboardView;
class TStaffView;
class TKeyPreview;
class TArrangementStrip;
class IBeatSampler;
class TSequencerClock;
class ITrack0Player;
struct TTransportParts;
class TAudioEngine;
struct TTrack0Parts;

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
  // Loads the beat tracks' wave files into the sampler before playing; returns the errors.
  std::function<std::vector<std::string>(const TProject&)> SyncSamples;
  TAudioEngine* AudioGraph = nullptr;  // the program's audio graph; none: a silent one of its own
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
  ITrack0Player* Track0Player = nullptr;  // the opened audio file's player; none before it exists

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
  const TFormServices& Services() const { return services_; }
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
  void SpBtnSaveProjClick();  // defined in src/project/ui/
  void SpBtnUndoClick();
  void SpBtnRedoClick();
  void KillTask();
  // Cells: a click toggles the mark, a double-click clears the cell.
  void a1Click(int masknr);
  void a1DblClick(int masknr);
  void SaveUndoText();  // defined in src/project/ui/
  void SaveUndoProj();

  // ---- Transport, tempo and arrangement (src/sequencer/ui) ----
public:
  TTempo Tempo;               // UpdateBPM's figures: BPM, LTh, LT16ms, LT16s
  int Interval = 167;         // TimerBPM's period, ms
  TPlayLength PlayLength;     // SeqMath's figures (LblRepeat, GaugePlay)
  double Tr0Vol = 0.8;        // coefficient last applied to the audio file (track 0)
  QTimer* TimerPlayPos = nullptr;  // play-position check, 200 ms
  TArrangementStrip* SeqManager = nullptr;
  // Beat-track samples; none: beat tracks sound their drum notes. Takes effect at the next Play.
  void SetBeatSampler(IBeatSampler* sampler);
  TSequencerClock& SequencerClock();
  void HaltSequencer();  // every sequencer timer off and silent (shutdown)
  // ShowNotes: the followed track's note lit on both keyboards and the staff (GUI thread).
  void ShowNote(int note);
  void SeqMath();    // recompute and show the play length
  void StopReset();  // the strip's idle colours, slot 1 current, the position row idle
  // A Solo (solo) or Mute button of track 0..12 changed; its checked state is the new state.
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

  // ---- Project files and undo (defined in src/project/ui/) ----
public:
  int iTrImp = 0;         // the track to import, 0 none
  bool LoadBeat = false;  // a beat preset is being loaded
  TUndoStore& UndoFiles();  // the snapshots in sTempDir
  void ShowSong();        // every control from Song, without running handlers
  bool WriteProjFile();  // false when the file could not be written (reported)
  bool WriteSnapshot(bool first);  // the next undo snapshot, or snapshot 1 of a new history
  void AskSaveProj();
  void CloseProj();
  void ImportTr();
  void LoadProj();                         // sNewProjName, when WillOpenProj is set
  void LoadProj(const std::string& path);  // the open command for a known file
  void ConnectProjectCommands();

public slots:
  void MenuSaveProjAsClick();
  void SpBtnOpenProjClick();
  void SpBtnCloseProjClick();
  void SpBtnDeleteProjClick();
  void SpBtnResetSetClick();
  void BtnImportClick(int track);
  void CBoxBeatsChange(int list);

private:
  TProjDeviceLines DeviceLines() const;
  TLines MemoLines() const;
  void UndoStep(int delta);
  void StopForRequest();
  void CarryOutProjectRequest();  // open or close: through Stop, the save question or at once
  void SetPanelText(const char* name, const std::string& text);
  bool ValidProjectFile(const std::string& path, ELoadMode mode);
  void LoadFailed(const std::string& message);
  void FillBeatLists();
  std::shared_ptr<TUndoStore> undoStore_;
  // ---- end of project files and undo ----

  // ---- MIDI channels and keyboards (defined in src/midi/ui/) ----
public:
  TKeyboardView* KeyboardMain = nullptr;  // Key12..Key108
  TStaffView* Staff = nullptr;            // PanelNot with the heads Not36..Not88
  QLabel* PanelNotes = nullptr;           // name of the last lit note
  TMidiInText MidiIn;                     // sStatus, sData1, sData2, sData1Data2 of the last message
  int iInstrGroup = 0;
  // The channel each sounding key's note-off goes to, per keyboard.
  TSoundingKeys SoundingMain, SoundingLarge, SoundingMidiIn;
  // Any thread: hands one received short message to DoMidiInData on the GUI thread, in order.
  void PostMidiInData(int status, int data1, int data2);
  int PanelChannel() const;  // the channel whose button is down

public slots:
  void DoMidiInData(int status, int data1, int data2);
  void DoSysExData() {}
  void StatusCh(int n);  // StatusCh1..StatusCh16
  void SpinChange();
  void SpinEditChChange();
  void SpBtnCh1Click(int tag);
  void SpBtnCh1DblClick(int tag);
  void SpBtnNotesOffClick();
  void SpBtnVelocityClick() { Velocity(); }
  void SpBtnChSelectClick() { EnableBtns(); }
  void Velocity();
  void EnableBtns();
  void AllNotesOff();
  void AllNotesOff2();
  void CBoxMInstrChange();
  void TrackBarMVolChange();
  void TrackBarMPanChange();
  void TrackBarMModChange();
  void TrackBarMPitchChange();
  void TrackBarMPitchKeyDown();
  void TrackBarMPitchKeyUp() { PitchReset(); }
  void TrackBarMModKeyDown();
  void PitchReset();
  void SpBtnMResetClick();
  void PitchChange(int aData1, int aData2);
  void ModChange(int aData1, int aData2);
  void InitKeyboard();
  void Key36MouseDown(int note);
  void Key36MouseUp(int note);
  void EnterNotes();
  void ResetKeys();
  void LightNote(int note);
  void RestoreNote(int note);
  void KeybPlayingNoteOn();
  void KeybPlayingNoteOff();
  void FormKeyDown(int key);
  void FormKeyUp(int key);
  void FormKeyPress(const QString& text, int key);
  void AddSyllable() {}  // lyric timing comes later

signals:
  void ShortcutClick(const QString& button);  // a key pressed this button

private:
  void ClickByKey(const QString& button);
  void TransportLook(bool play, bool pause, bool stop, int rec);
  bool KeyHeld(int key) const;
  TKeyPreview* keyPreview_ = nullptr;
  // ---- end of MIDI channels and keyboards ----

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

  // ---- Track 0 and the audio graph (src/audio/ui) ----
public:
  TAudioEngine& AudioGraph();  // SetInsert, Restart(device), the players and the equaliser
  void InitTrack0();
  void ApplyMixerGains();  // track 0's and the beat tracks' WAV gains by the silence rule
  void ApplyEqualiser();   // all ten bands and their hints from the song
  void Track0AfterLoad(bool openAudio);  // a project or undo load: the sliders, then its file
  bool Track0Open() const;
  // The transport's steps on track 0.
  bool Track0PlayOrResume();
  void Track0Pause();
  void Track0Silence();
  void Track0DisableSwitches();
  void Track0Rewind();
  void Track0Flush();
  void ConvertToOpen();
public slots:
  void SpBtnOpenFile0Click(int tag);
  void SpBtnCloseFile0Click(int tag);
  void TrackBar1Change();
  void SpBtnEQResetClick();
  void TrackBarASyncChange();
  void TrackBarDrumBalChange();
  void TrackBarPlayPosChange();
  void TimerAudioTimer();  // meters, position and the players' end, about 30 times a second
  void ALDSAudioPlayerStop();
  void ALOggPlayerStop();
private:
  void ShowTrack0Position();
  std::shared_ptr<TTrack0Parts> track0_;
  // ---- end of track 0 and the audio graph ----
};

// The one main window of the program.
extern TFormMain* FormMain;

}  // namespace qv
