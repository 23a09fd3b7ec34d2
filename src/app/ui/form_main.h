#pragma once
// The main window: owns the song and the run-time state. Handlers are thin; they live in
// files by subsystem (startup_handlers.cpp, shutdown_handlers.cpp, view_handlers.cpp, ...).
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window/app_state.h"
#include "app/prop_apply.h"
#include "app/prop_file.h"
#include "window/ui/device_seams.h"
#include "app/ui/dialog_folders.h"
#include "app/ui/first_paint.h"
#include "audio/ui/play_devices.h"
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
#include "sequencer/ui/play_wait.h"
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
class TFormHelp;
class TFormProp;
class TFormAddToA;
class TFormGuide;
class TFormLargeKeys;
class TFormVstEff;
class TLyricsPanel;
class TKeyboardView;
class TStaffView;
class TKeyPreview;
class TArrangementStrip;
class IBeatSampler;
class TSequencerClock;
class ITrack0Player;
struct TTransportParts;
class TRecordPart;
class IRecordPartHost;
struct TColumnFit;
class TAudioEngine;
struct TTrack0Parts;
class TOutputOpening;
class IWindowContext;

// What the window needs of the system; tests pass their own.
struct TFormServices {
  std::vector<std::string> Args;        // the command line, argument 0 the program
  std::filesystem::path Executable;     // the running program
  IDialogs* Dialogs = nullptr;          // default: Qt message boxes and file dialogs
  std::function<std::vector<std::string>()> AudioOutputs;
  std::function<std::vector<std::string>()> AudioInputs;
  // The audio lists' server answered (with devices or none); false while it does not answer.
  // Unset: always answered.
  std::function<bool()> AudioListingAnswered;
  // The audio devices of one direction as listed, with the server's own names of them (unset:
  // the names above, without the server's names).
  std::function<TDeviceListing(bool output)> AudioDeviceList;
  std::function<std::vector<std::string>()> MidiOutputs;
  std::function<std::vector<std::string>()> MidiInputs;
  std::function<IMWMIDIOut*(int)> MidiOut;  // output interface of MIDI device n
  // Why MIDI output device n, opened, does not play now (opening, its server away); empty when it plays.
  std::function<std::string(int)> MidiOutStatus;
  std::function<void()> KillTask;           // default: leave the event loop
  std::filesystem::path PropertiesFile;     // default: the user's properties file
  // Loads the beat tracks' wave files into the sampler before playing; returns the errors.
  std::function<std::vector<std::string>(const TProject&)> SyncSamples;
  TAudioEngine* AudioGraph = nullptr;  // the program's audio graph; none: a silent one of its own
  std::function<void()> FirstPainted;  // once, just after the window's first paint
  // Why MIDI output device 0 cannot sound (its SoundFont did not load), once its load has ended:
  // none while it loads, empty when it loaded.
  std::function<std::optional<std::string>()> SynthLoadError;
};

class TFormMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormMain(TFormServices services, QWidget* parent = nullptr);
  ~TFormMain() override;

  // The song and the run-time state.
  TProject Song;
  TAppState App;
  TDialogFolders Folders{App.Files};  // where the file dialogs start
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
  // What the window's parts are given: the song, the run-time state, the dialogs, the bracket.
  IWindowContext& Context() { return *context_; }
  const TFormServices& Services() const { return services_; }
  bool Playing() const;  // TimerMain enabled or paused

  template <class W>
  W* Ctl(const char* name) const { return findChild<W*>(QString::fromLatin1(name)); }

public slots:
  void FormCreate();
  void FormShow();
  void TimerMessTimer();
  void CBoxPlayChange();  // defined in src/audio/ui/
  void WritePropFile();
  void SpBtnExitClick();
  void BeforeClose();
  void SpBtnPlayClick();
  void SpBtnPauseClick();
  void SpBtnStopClick();
  void MenuAboutClick();
  void FormResize();
  void FitNormalStart();  // a start that is not maximised: the transport stands on the screen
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
  // While the song plays: the song from slot 1 and the audio file from its start, at once.
  void RestartSongFromTop();
  // True while a Play waits for the output stream to play (a sound server may hold a new
  // stream back for a moment): the song, the synthesiser and track 0 then start together.
  bool PlayWaiting() const { return playWait_.Waiting(); }
  // ShowNotes: the followed track's note lit on both keyboards and the staff (GUI thread).
  void ShowNote(int note);
  void SeqMath();    // recompute and show the play length
  // The tempo of the two spin boxes into the song, its texts, the step timer and the play
  // length: UpdateBPM without its undo bracket, for loads and resets.
  void ApplyTempo();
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
  void BuildPanelPlay(QHBoxLayout* row, QHBoxLayout* stripRow);  // transport and tempo; the strip below
  void InitTransport();
  void EndTransport();
  TPlayWait playWait_;
  std::shared_ptr<TTransportParts> transport_;
  // ---- end of transport, tempo and arrangement ----

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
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
  // The track rows, PanelTr1..PanelTr12: the cells follow every move of each, so they are not
  // searched for by name each time.
  std::array<QWidget*, kTracks> trackPanels_{};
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
  // Every control, label and hint from Song, and the tempo in force, without running handlers.
  void ShowSong();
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
  TProject SongCopy() const;  // taken under SongLock, to be written outside it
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
  void ShowTrackInstrument(int track);  // PanelInstr1..4: the program of the track's channel
  void ShowWaveName(int track);         // PanelWave5..12: the WAV file's name
  void SetGlyph(QToolButton* button, const char* file);
  // End of track controls.

  // ---- Recording (src/record/ui) ----
public:
  TRecordPart& Record() { return *record_; }  // Record, Close recording, the take and its settings
  const TRecordPart& Record() const { return *record_; }
  int StopDepth = 0;  // Stops running on the stack
  bool SoundServerGone() const { return audioDevices_.ServerAway; }  // the watch told of its loss
private:
  std::unique_ptr<IRecordPartHost> recordHost_;
  std::unique_ptr<TRecordPart> record_;
  // ---- end of recording ----
  // ---- Desktop: signals, window title, file dialog folders, help (src/app/ui) ----
public:
  // Asks the desktop to open a document (the quick-start guide); tests put their own here.
  std::function<bool(const std::string& path)> OpenDocument;
  TFormHelp* FormHelp = nullptr;  // the quick-start guide's window, made at the first F1
  // Runs SignalShutdown for each termination signal that arrives through the pipe fd.
  void WatchTerminationSignals(int fd);
  // Both passes of the shutdown without a question: unsaved changes go to a recovered project.
  void SignalShutdown(int sig);
  void ShowProjectTitle();  // the open project's file and its modified marker
  void ShowStatePictures();      // the view and keyboard toggles' pictures for their states
  std::string RecoveredProject;  // the project a signal wrote, empty when none

public slots:
  void SpBtnHelpClick();
  void MenuSupportClick();

private:
  TColumnFit ColumnFit(const QRect& work) const;  // what a maximised window fits into work
  void InitDesktop();
  // What waits for the window's first paint, so that it shows sooner: the transport's media
  // pictures, the output stream's open at the start and the services' FirstPainted.
  void AfterFirstPaint();
  // The start's stream open, at once when what comes needs it before the first paint did: a
  // file, the song or an effect to play (a test's window, a command line's project).
  void OpenPendingStream();
  void ShowTransportPictures();  // the media pictures of Play, Pause, Stop and Record
  TFirstPaint firstPaint_;
  // Tells once, without waiting, when device 0's synthesiser failed to load (src/midi/ui).
  void WatchSynthLoad();
  QTimer* synthWatch_ = nullptr;
  void ShowRecoveryNotice();
  bool WriteRecoveredProject();
  std::unique_ptr<IDialogs> silentDialogs_;
  bool signalShutdown_ = false;
  std::string shownProject_;
  // ---- end of desktop ----
  // ---- Effect plug-in commands (src/audio/ui) ----
public:
  QTimer* TimerCloseVst = nullptr;  // 100 ms: completes Stop or Properties OK after the effect closed
  int TimerCloseVstTag = 0;
  void OpenVstEff();
  void StartTimerCloseVst();
public slots:
  void SpBtnOpenVstEffClick();
  void SpBtnCloseVstEffClick();
  void SpBtnEffHelpClick();
  void TimerCloseVstTimer();  // defined in src/sequencer/ui/ with Stop
private:
  void InitEffects();
  // The effect window's insert and the Properties dialog's device switch go through the graph.
  void ConnectAudioParts();
  // ---- end of effect plug-in commands ----
  // ---- Properties dialog, device settings and their staged apply (src/app/ui/prop_*, src/midi/ui/device_handlers.cpp, src/audio/ui/play_device_handlers.cpp) ----
public:
  QTimer* TimerProp = nullptr;      // the staged apply, 100 ms; its tick count is TimerPropTag
  int TimerPropTag = 0;
  TDeviceSeams Devices;               // the output stream, the track players and the MIDI inputs
  QTimer* TimerAudioWatch = nullptr;  // 2 s
  // The sound server went away (present false) or is back (true), on the window's thread: told
  // once; a song that played is paused and plays on by itself, with new lists and a new stream,
  // when the server is back.
  void SoundServerChanged(bool present);
  // The sound went (the server, the last play device): the program's own pause holds the song,
  // track 0, the beat players and a take; the sound back, they play on together.
  void HoldForSound();
  void PlayOnAfterSound();
  bool SoundHeld() const { return audioDevices_.ServerAway || (audioDevices_.PausedForServer && App.Transport.Paused); }
  // The start found no lists because the sound server did not answer: the start-up stages and
  // the no-device end wait for its answer.
  bool AwaitingSoundServer() const { return audioDevices_.ListsPending; }
  // The latest listing of the audio outputs (or inputs).
  TDeviceListing ListedAudio(bool output) const;
  // A change of the device that plays or records, in the status line; againWhenOpen: shown
  // again once the output stream that opens next has opened (what its open resumes, a take that
  // ends, may have put other words there meanwhile).
  void TellDeviceChange(const std::string& text, bool againWhenOpen = false);
  TPropChoice LivePropChoice() const;  // the twins and the committed programs, as OK compares them
  void PropertiesOK();
  void StartPropTimer();
  void ApplyPropStageNow(TPropStage stage);  // one group of the staged apply, from the dialog's controls
public slots:
  void SpBtnPropClick();
  void TimerPropTimer();
  void CBoxMOutChange();
  void CheckBoxMInClickCheck();
  void CBoxGroupChange();
  void TimerAudioWatchTimer();
  void TimerMidiOutTimer();
private:
  void InitPropApply();
  // The MIDI output device's state is shown while a device other than the synthesiser is in use.
  void WatchMidiOut();
  void SetMainChannel(int channel);  // SpinEditCh := channel, its handler run also when unchanged
  void SilenceAllChannels();
  // The play device the stream is on, checked by the watch: the window shows it, and the sound
  // goes back to the chosen one when it is there again.
  void FollowPlayDevice();
  // The output stream on the first of devices that opens; then runs once it has, on this thread.
  void OpenOutput(std::vector<std::string> devices, std::function<void(const TOutputOpened&)> then);
  // The song held for the sound plays on, as ResumeWhenOpen says, once.
  void ResumeAfterOpen(const TOutputOpened& opened);
  // The lists the start waited for, once their server answered: true when taken.
  bool TakeAnsweredLists();
  TOutputOpening* outputOpening_ = nullptr;
  int midiOutInUse_ = 0;          // CBoxMOut index of FMidiOut's device
  QTimer* timerMidiOut_ = nullptr;  // 500 ms, while a device other than the synthesiser is in use
  std::string midiOutStatus_;       // what PanelMess shows of it, empty while it plays
  bool midiOutPlayed_ = false;      // the device in use has played since it was chosen
  TPlayDevices audioDevices_;     // the audio devices in use and chosen, and the sound server's state
  bool busyCursor_ = false;
  // ---- end of Properties dialog and device settings ----

  TFormServices services_;
  std::unique_ptr<IWindowContext> context_;
  std::unique_ptr<IDialogs> ownDialogs_;
  IDialogs* dialogs_ = nullptr;
  bool shown_ = false;
  bool resizing_ = false;
  std::optional<QSize> normalStartFrame_;  // the frame a normal start's fit allowed for

  // ---- Lyrics: text, timing runs and highlighting (src/audio/ui) ----
public:
  TLyricsPanel* Lyrics = nullptr;  // the memo's commands, the timing run and the highlighter
  void InitLyrics();               // after the secondary windows exist
  // The audio-file open, once the file is open and measured: loads its timing data file.
  void LoadTimingFor(const std::string& audioPath);
  // The audio-file close: cancels a run ("Adding canceled") and forgets loaded timing data.
  void LyricsAudioClosed();
  // Any thread: the opened file has played to its end; a run then ends on the GUI thread.
  void LyricsAudioEnded();
 public slots:
  void SpBtnAddToAClick();
  void SpBtnRemoveATxtClick();
  void SpBtnOpenATxtClick();
  void SpBtnCloseATxtClick();
  void SpBtnSaveATxtClick();
  void SaveTextAs();
  void SaveText();
  void TimerAKarTimer();
  void TimerFormTimer();
  // ---- end of lyrics ----
  // ---- Track 0 and the audio graph (src/audio/ui) ----
public:
  TAudioEngine& AudioGraph();  // SetInsert, Restart(device), the players and the equaliser
  void InitTrack0();
  void ApplyMixerGains();  // track 0's and the beat tracks' WAV gains by the silence rule
  void ApplyEqualiser();   // all ten bands and their hints from the song
  void Track0AfterLoad(bool openAudio);  // a project or undo load: the sliders, then its file
  bool Track0Open() const;
  bool Track0PlayOrResume();  // the transport's start on track 0; its other steps: track0_steps.h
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
public:
  // The audio tick's interval: kAudioTickMs while track 0 plays or something waits for the tick,
  // kAudioRestMs while nothing does.
  static constexpr int kAudioTickMs = 33, kAudioRestMs = 500;
private:
  // Brings the tick back to kAudioTickMs.
  void WakeTimerAudio();
  void ShowTrack0Position();
  void ShowTrack0Name();
  void Track0Poll();
  std::shared_ptr<TTrack0Parts> track0_;
  // ---- end of track 0 and the audio graph ----
};

std::unique_ptr<IWindowContext> MakeFormContext(TFormMain& form);
std::unique_ptr<IRecordPartHost> MakeRecordHost(TFormMain& form);

// The one main window of the program.
extern TFormMain* FormMain;

}  // namespace qv
