#pragma once
// The main window: owns the song, the run-time state, the services and the parts, lays the parts
// out and connects them. Its own handlers live in files by concern (startup_handlers.cpp, ...).
#include <QMainWindow>
#include <QTimer>
#include <memory>
#include <optional>

#include "project/prop_file.h"
#include "app/ui/dialog_folders.h"
#include "app/ui/form_controls.h"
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
#include "window/app_state.h"
#include "window/ui/device_seams.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace qv {

class IWindowContext;
class TAudioDevicesPart;
class TAudioEngine;
class TCellGridView;
class TEffectPart;
class TExportPart;
class TFormAbout;
class TFormDesktop;
class TFormLargeKeys;
class TFormProp;
class TFormVstEff;
class TLyricsPart;
class TMainBracket;
class TMidiDevicesPart;
class TPropStaging;
class TRecordPart;
class TSyncHost;
class TTrackRowsPart;
struct TColumnFit;
struct TFormHosts;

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
  int StopDepth = 0;   // Stops running on the stack
  TMtRandom Rng;       // the program's one random generator, seeded at start-up
  TBoxClipboard BoxClipboard;
  TDeviceSeams Devices;  // the output stream, the track players and the MIDI inputs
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
  // The tests find controls by their names here; the program reaches them through the parts.
  template <class W>
  W* Ctl(const char* name) const { return findChild<W*>(QString::fromLatin1(name)); }
  QLabel* StatusLine() const { return statusLine_; }  // PanelMess
  const TFormControls& Controls() const { return controls_; }  // what the layout and menus made
  // A button's picture of its state, from the program folder.
  void SetGlyph(QToolButton* button, const char* file);
  TPropSettings LiveSettings() const;  // the properties' settings as the parts' controls hold them
  void SendChannelSettings();

  // The parts, each in its subsystem's ui/ folder.
  TTransportPart& Transport() { return *transport_; }  // Play, Pause and Stop for all
  TProjectPart& Project() { return *project_; }
  TChannelPart& Channels() { return *channels_; }
  TTrackRowsPart& Tracks() { return *tracks_; }
  TRecordPart& Record() { return *record_; }
  const TRecordPart& Record() const { return *record_; }
  TEffectPart& Effect() { return *effect_; }
  TExportPart& Export() { return *export_; }
  TMidiDevicesPart& MidiDevices() { return *midiDevices_; }
  TAudioDevicesPart& AudioDevices() { return *audioDevices_; }
  const TAudioDevicesPart& AudioDevices() const { return *audioDevices_; }
  TLyricsPart& Lyrics() { return *lyrics_; }
  TTrack0Part& Track0() { return *track0_; }
  // The audio graph the effect, the transport, recording and export share; track 0 holds it.
  TAudioEngine& AudioGraph();
  // What is still the window's own: the desktop group and the Properties dialog's apply.
  TFormDesktop& Desktop() { return *desktop_; }
  TPropStaging& PropApply() { return *propApply_; }
  // Sync: who leads the song's time and who follows it (the properties' sync lines).
  TSyncHost& Sync() { return *sync_; }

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

protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TFormDesktop;  // a signal's shutdown answers every question itself
  friend class TSessionHost;  // so does a session manager's open and save

  void BuildMenus();
  void BuildGridArea(QVBoxLayout* column);
  void BuildPanelMainP(QVBoxLayout* column);
  void BuildPanelControls(QVBoxLayout* column);
  void BuildPanelTest(QVBoxLayout* column);
  void InitChannels();  // the part and its host (src/app/ui/channel_host.cpp), before the layout
  void ConnectAudioDevices();  // the device switch goes through the program's audio graph
  void ApplyProperties();
  void DeleteStaleSnapshots();
  void BusyWait(int ms);
  TColumnFit ColumnFit(const QRect& work) const;  // what a maximised window fits into work
  // What waits for the window's first paint, so that it shows sooner: the transport's media
  // pictures, the output stream's open at the start and the services' FirstPainted.
  void AfterFirstPaint();
  void ShowMediaPlaceholders();  // clear pictures where the media pictures will stand
  void ShowTransportPictures();  // the media pictures of Play, Pause, Stop and Record
  void ShowStatePictures();      // the view and keyboard toggles' pictures for their states

  TFormServices services_;
  std::unique_ptr<IWindowContext> context_;
  std::unique_ptr<IDialogs> ownDialogs_;
  IDialogs* dialogs_ = nullptr;
  TFormControls controls_;
  QLabel* statusLine_ = nullptr;
  bool shown_ = false;
  bool painted_ = false;  // the window has had its first paint
  bool resizing_ = false;
  std::optional<QSize> normalStartFrame_;  // the frame a normal start's fit allowed for
  TFormDesktop* desktop_ = nullptr;        // children of the window
  TPropStaging* propApply_ = nullptr;
  std::unique_ptr<TSyncHost> sync_;    // outlives the parts: the step timer tells it the steps
  std::unique_ptr<TFormHosts> hosts_;  // declared before the parts: they outlive them
  // The parts, ended in the reverse order.
  std::unique_ptr<TTransportPart> transport_;
  std::unique_ptr<TProjectPart> project_;
  std::unique_ptr<TChannelPart> channels_;
  std::unique_ptr<TTrackRowsPart> tracks_;
  std::unique_ptr<TRecordPart> record_;
  std::unique_ptr<TEffectPart> effect_;
  std::unique_ptr<TExportPart> export_;
  std::unique_ptr<TMidiDevicesPart> midiDevices_;
  std::unique_ptr<TAudioDevicesPart> audioDevices_;
  std::unique_ptr<TLyricsPart> lyrics_;
  std::unique_ptr<TTrack0Part> track0_;
};

// The one main window of the program.
extern TFormMain* FormMain;

}  // namespace qv
