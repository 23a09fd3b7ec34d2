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
#include "app/ui/form_services.h"
#include "audio/ui/track0_part.h"
#include "edit/box_clipboard.h"
#include "grid/position_row.h"
#include "midi/midi_out.h"
#include "midi/ui/channel_part.h"
#include "platform/dialogs.h"
#include "project/ui/project_part.h"
#include "sequencer/ui/transport_part.h"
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
class TFormLargeKeys;
class TFormVstEff;
class TLyricsPart;
class ILyricsHost;
class ITrack0Player;
class TRecordPart;
class IRecordPartHost;
class TMidiDevicesPart;
class IMidiDevicesHost;
struct TColumnFit;
class TAudioEngine;
class TAudioDevicesPart;
class IAudioDevicesHost;
class IWindowContext;
class ITrackRowsHost;
class TTrackRowsPart;
class TEffectPart;
class IEffectPartHost;
class TExportPart;
class IExportHost;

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
  // The opened audio file's player, which lyrics, recording and export read: track 0's; tests
  // put their own.
  ITrack0Player* Track0Player = nullptr;

  // Secondary windows, created with the main window.
  TFormAbout* FormAbout = nullptr;
  TFormProp* FormProp = nullptr;
  TFormLargeKeys* FormLargeKeys = nullptr;
  TFormVstEff* FormVstEff = nullptr;  // made by Effect(), which shows and closes it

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
  QLabel* StatusLine() const { return statusLine_; }  // PanelMess

public slots:
  void FormCreate();
  void FormShow();
  void TimerMessTimer();
  void WritePropFile();
  void SpBtnExitClick();
  void BeforeClose();
  void MenuAboutClick();
  void FormResize();
  void FitNormalStart();  // a start that is not maximised: the transport stands on the screen
  void SpBtnAudioShowClick();
  void SpBtnAdvClick();
  void SpBtnEnlargeClick();
  void SpBtnTestClick() {}
  void SpBtnTest2Click() {}
  void KillTask();

  // The transport with tempo and arrangement (src/sequencer/ui): Play, Pause and Stop for all.
public:
  TTransportPart& Transport() { return *transport_; }
private:
  friend class TTransportWindowHost;  // the transport's host (transport_host.cpp)
  std::unique_ptr<ITransportPartHost> transportHost_;
  std::unique_ptr<TTransportPart> transport_;

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildMenus();
  void BuildGridArea(QVBoxLayout* column);
  void BuildPanelMainP(QVBoxLayout* column);
  void BuildPanelControls(QVBoxLayout* column);
  void BuildPanelTest(QVBoxLayout* column);
  void ApplyProperties();
  TPropSettings LiveSettings() const;
  void SendChannelSettings();
  void DeleteStaleSnapshots();
  void BusyWait(int ms);

  // ---- Project files and undo (src/project/ui/project_part.h) ----
public:
  TProjectPart& Project() { return *project_; }
private:
  friend class TFormProjectHost;  // src/app/ui/project_host.cpp
  std::unique_ptr<IProjectHost> projectHost_;
  std::unique_ptr<TProjectPart> project_;
  // ---- end of project files and undo ----

  // ---- MIDI channels and keyboards (src/midi/ui/channel_part.h) ----
public:
  TChannelPart& Channels() { return *channels_; }
private:
  void InitChannels();  // the part and its host (src/app/ui/channel_host.cpp), before the layout
  friend class TChannelHost;  // it hands the part's button pictures to SetGlyph
  std::unique_ptr<IChannelHost> channelHost_;
  std::unique_ptr<TChannelPart> channels_;
  // ---- end of MIDI channels and keyboards ----

  // ---- Track rows: the controls beside the cells, the cells and the Create buttons (src/edit/ui) ----
public:
  TMtRandom Rng;              // the program's one random generator, seeded at start-up
  TBoxClipboard BoxClipboard;
  TTrackRowsPart& Tracks() { return *tracks_; }
  // A button's picture of its state, from the program folder.
  void SetGlyph(QToolButton* button, const char* file);
private:
  std::unique_ptr<ITrackRowsHost> tracksHost_;
  std::unique_ptr<TTrackRowsPart> tracks_;
  // ---- end of track rows ----

  // ---- Recording (src/record/ui) ----
public:
  TRecordPart& Record() { return *record_; }  // Record, Close recording, the take and its settings
  const TRecordPart& Record() const { return *record_; }
  int StopDepth = 0;  // Stops running on the stack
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
  void ShowTransportPictures();  // the media pictures of Play, Pause, Stop and Record
  bool painted_ = false;  // the window has had its first paint
  void ShowRecoveryNotice();
  bool WriteRecoveredProject();
  std::unique_ptr<IDialogs> silentDialogs_;
  bool signalShutdown_ = false;
  std::string shownProject_;
  // ---- end of desktop ----
  // ---- The effect and the export (src/effects/ui, src/export/ui) ----
public:
  TEffectPart& Effect() { return *effect_; }
  TExportPart& Export() { return *export_; }
private:
  friend class TFormEffectHost;  // the start's stream open, before an effect is chosen
  std::unique_ptr<IEffectPartHost> effectHost_;
  std::unique_ptr<TEffectPart> effect_;
  std::unique_ptr<IExportHost> exportHost_;
  std::unique_ptr<TExportPart> export_;
  // ---- end of the effect and the export ----
  // ---- MIDI devices: output, inputs, instrument group (src/midi/ui/midi_devices_part.h) ----
public:
  TMidiDevicesPart& MidiDevices() { return *midiDevices_; }
private:
  std::unique_ptr<IMidiDevicesHost> midiDevicesHost_;
  std::unique_ptr<TMidiDevicesPart> midiDevices_;
  // ---- end of MIDI devices ----
  // ---- The audio devices and the sound server (src/soundserver/ui/audio_devices_part.h) ----
public:
  TAudioDevicesPart& AudioDevices() { return *audioDevices_; }
  const TAudioDevicesPart& AudioDevices() const { return *audioDevices_; }
  TDeviceSeams Devices;  // the output stream, the track players and the MIDI inputs
private:
  void ConnectAudioDevices();  // the device switch goes through the program's audio graph
  std::unique_ptr<IAudioDevicesHost> audioDevicesHost_;
  std::unique_ptr<TAudioDevicesPart> audioDevices_;
  // ---- end of the audio devices ----
  // ---- Properties dialog and its staged apply (src/app/ui/prop_*) ----
public:
  QTimer* TimerProp = nullptr;      // the staged apply, 100 ms; its tick count is TimerPropTag
  int TimerPropTag = 0;
  TPropChoice LivePropChoice() const;  // the twins and the committed programs, as OK compares them
  void PropertiesOK();
  void StartPropTimer();
  void ApplyPropStageNow(TPropStage stage);  // one group of the staged apply, from the dialog's controls
public slots:
  void SpBtnPropClick();
  void TimerPropTimer();
private:
  void InitPropApply();
  void SetMainChannel(int channel);  // SpinEditCh := channel, its handler run also when unchanged
  QLabel* statusLine_ = nullptr;
  bool busyCursor_ = false;
  // ---- end of Properties dialog ----

  TFormServices services_;
  std::unique_ptr<IWindowContext> context_;
  std::unique_ptr<IDialogs> ownDialogs_;
  IDialogs* dialogs_ = nullptr;
  bool shown_ = false;
  bool resizing_ = false;
  std::optional<QSize> normalStartFrame_;  // the frame a normal start's fit allowed for

  // ---- Lyrics (src/lyrics/ui) ----
public:
  TLyricsPart& Lyrics() { return *lyrics_; }  // the memo, its file commands, the timing run and the highlighter
private:
  std::unique_ptr<ILyricsHost> lyricsHost_;
  std::unique_ptr<TLyricsPart> lyrics_;
  // ---- end of lyrics ----
  // ---- Track 0, its mixer and equaliser (src/audio/ui/track0_part.h) ----
public:
  TTrack0Part& Track0() { return *track0_; }
  // The audio graph the effect, the transport, recording and export share; track 0 holds it.
  TAudioEngine& AudioGraph();
private:
  friend class TTrack0Host;  // src/app/ui/track0_host.cpp
  std::unique_ptr<ITrack0Host> track0Host_;
  std::unique_ptr<TTrack0Part> track0_;
  // ---- end of track 0 ----
};

std::unique_ptr<IWindowContext> MakeFormContext(TFormMain& form);
std::unique_ptr<ILyricsHost> MakeLyricsHost(TFormMain& form);
std::unique_ptr<ITrackRowsHost> MakeTracksHost(TFormMain& form);
std::unique_ptr<ITrack0Host> MakeTrack0Host(TFormMain& form);
std::unique_ptr<IRecordPartHost> MakeRecordHost(TFormMain& form);
std::unique_ptr<IProjectHost> MakeProjectHost(TFormMain& form);
std::unique_ptr<IMidiDevicesHost> MakeMidiDevicesHost(TFormMain& form);
std::unique_ptr<IAudioDevicesHost> MakeAudioDevicesHost(TFormMain& form);

// The one main window of the program.
extern TFormMain* FormMain;

}  // namespace qv
