/*
 * Builds the main window, joins its parts and ends the program. The constructor makes each part
 * over a host and, for most, the shared context, then fills the menus and the scrolling column,
 * and only then connects the parts to the controls these made. Start-up handlers and the secondary
 * windows come last, so the order of the constructor's lines is a chain of dependencies. Once
 * running, the clock timer together with the paused flag tells whether the song plays. Closing
 * goes through a one-time exit step, and the destructor finishes the recording and the transport
 * while the parts still exist.
 */
#include "app/ui/form_main.h"
#include "app/ui/sync_host.h"
#include "soundserver/ui/audio_devices_part.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <random>
#include <thread>

#include "edit/ui/track_rows_part.h"
#include "window/ui/accessible.h"
#include "window/ui/glyph.h"
#include "window/ui/main_bracket.h"
#include "window/ui/qt_dialogs.h"
#include "app/ui/secondary_windows.h"
#include "app/ui/form_desktop.h"
#include "app/ui/form_hosts.h"
#include "app/ui/prop_staging.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"
#include "effects/ui/effect_part.h"
#include "export/ui/export_part.h"
#include "lyrics/ui/lyrics_part.h"
#include "midi/ui/midi_devices_part.h"
#include "record/ui/record_part.h"
#include "platform/folders.h"

namespace qv {

TFormMain* FormMain = nullptr;

TFormMain::TFormMain(TFormServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)) {
  InstallAccessibleNames();
  FormMain = this;
  Rng = TMtRandom(std::random_device{}());  // seeded once; tests may seed their own
  setObjectName("FormMain");
  setWindowTitle("Quintavel");
  resize(1000, 600);
  // Dialogs handed in stay owned by the caller; ownDialogs_ holds only the window's own. dialogs_
  // must be set before the parts are made, because the context dereferences it whenever a part
  // asks.
  if (services_.Dialogs) {
    dialogs_ = services_.Dialogs;
  } else {
    ownDialogs_ = std::make_unique<TQtDialogs>(this);
    dialogs_ = ownDialogs_.get();
  }
  context_ = MakeFormContext(*this);
  // In each pair below the host comes first, because its part takes a reference to it.
  hosts_ = std::make_unique<TFormHosts>();
  TFormHosts& h = *hosts_;
  h.Lyrics = MakeLyricsHost(*this);
  lyrics_ = std::make_unique<TLyricsPart>(*context_, *h.Lyrics);
  h.Tracks = MakeTracksHost(*this);
  tracks_ = std::make_unique<TTrackRowsPart>(*context_, *h.Tracks, Rng, BoxClipboard);
  h.Transport = MakeTransportPartHost(*this);
  transport_ = std::make_unique<TTransportPart>(*context_, *h.Transport);
  h.Effect = MakeEffectHost(*this);
  effect_ = std::make_unique<TEffectPart>(Context(), *h.Effect);
  h.Export = MakeExportHost(*this);
  export_ = std::make_unique<TExportPart>(Context(), *h.Export);
  h.Record = MakeRecordHost(*this);
  record_ = std::make_unique<TRecordPart>(*context_, *h.Record);
  h.Project = MakeProjectHost(*this);
  project_ = std::make_unique<TProjectPart>(*context_, *h.Project);
  h.MidiDevices = MakeMidiDevicesHost(*this);
  midiDevices_ = std::make_unique<TMidiDevicesPart>(*context_, *h.MidiDevices);
  h.AudioDevices = MakeAudioDevicesHost(*this);
  audioDevices_ = std::make_unique<TAudioDevicesPart>(*context_, *h.AudioDevices, Devices);
  // The recovery notice is kept in this file's folder, so the path must be settled before the
  // desktop group looks for the notice.
  if (services_.PropertiesFile.empty()) services_.PropertiesFile = PropertiesFile();

  TimerMess = new QTimer(this);
  TimerMess->setObjectName("TimerMess");
  TimerMess->setInterval(1000);
  connect(TimerMess, &QTimer::timeout, this, &TFormMain::TimerMessTimer);
  // Both callbacks look up the project part when they run, not here.
  Bracket = new TMainBracket(App.Undo, [this] { Project().SaveUndoText(); }, [this] { Project().SaveUndoProj(); }, this);
  // More than a clock: Playing() reads whether this timer is active, so starting or stopping it
  // changes what the whole program takes for playing.
  TimerMain = new QTimer(this);
  TimerMain->setObjectName("TimerMain");
  TimerMain->setInterval(1000);
  // AudioGraph() goes through track0_, so nothing may ask for the graph before the next line has
  // run.
  h.Track0 = MakeTrack0Host(*this);
  track0_ = std::make_unique<TTrack0Part>(Context(), *h.Track0, services_.AudioGraph);

  // The whole column scrolls inside the window; the grid area scrolls on its own.
  auto* outer = controls_.FormScroll = new QScrollArea(this);
  outer->setObjectName("FormScroll");
  outer->setWidgetResizable(true);
  auto* column = new QWidget(outer);
  column->setObjectName("FormColumn");
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Fills the action pointers in controls_ that the connecting calls further down hand to the
  // parts.
  BuildMenus();
  // Channels() dereferences channels_, which is null until this call; the next line already needs
  // it.
  InitChannels();
  layout->addWidget(controls_.PanelMidi = Channels().BuildPanel(column));
  BuildGridArea(layout);
  BuildPanelMainP(layout);
  BuildPanelControls(layout);
  BuildPanelTest(layout);
  Tracks().ConnectTrackZero(Track0().SpBtnSolo0(), Track0().SpBtnMute0(), Track0().TrackBarVol0());
  // Takes up the spare height of a tall window, so the panels stay together at the top.
  layout->addStretch(1);
  outer->setWidget(column);
  setCentralWidget(outer);
  Transport().Init();
  sync_ = std::make_unique<TSyncHost>(*this);
  // Needs both the transport's menu actions and the followed-track buttons, hence after the menus
  // and the layout.
  Transport().ConnectWindow(controls_.TransportMenu, controls_.SpBtnShow);
  Record().ConnectTransport();
  Track0Player = &Track0().Player();
  Track0().Init();
  Track0().ConnectMenu(controls_.MenuOpenWFile1, controls_.MenuCloseAFile);
  // Top is loudest: the arrow keys and the wheel follow the picture (the track rows set theirs).
  Record().TrackBarRecVol()->setInvertedControls(true);

  desktop_ = new TFormDesktop(*this);
  propApply_ = new TPropStaging(*this);  // the start-up asks whether it runs

  // The secondary windows below are still null while this runs, so FormCreate must not use them.
  FormCreate();
  Project().ConnectCommands(controls_.Project);
  // Connects the help actions and button, which must exist by now. The recovery notice is only
  // queued here and shows once the event loop runs.
  desktop_->Init();
  ShowMediaPlaceholders();
  ShowStatePictures();

  FormAbout = new TFormAbout(this);
  FormProp = new TFormProp(this);
  AudioDevices().StartWatch();
  lyrics_->Init();
  FormLargeKeys = new TFormLargeKeys(Context(), Channels());
  // The large keyboard's window must exist first, since its keys are handed back to the channel
  // part.
  Channels().SetLargeKeyboard(FormLargeKeys->Keys());
  FormVstEff = Effect().MakeWindow();
  Effect().ConnectAudio();
  ConnectAudioDevices();
  Export().MakeAudioDialog();
}

TFormMain::~TFormMain() {
  // The title's check runs no more on a window that is ending.
  if (auto* loop = QAbstractEventDispatcher::instance()) disconnect(loop, nullptr, desktop_, nullptr);
  // The members are still whole in this body, so recording and transport can reach the other parts
  // and hosts as they end.
  Record().FinishRecording();
  transport_->End();
  // The timers are Qt children, deleted by the base class after the parts have gone; stopped here,
  // they cannot tick into a part that no longer exists.
  TimerMess->stop();
  TimerMain->stop();
  // If another window has since taken the pointer over, it is left alone.
  if (FormMain == this) FormMain = nullptr;
}

// The qv:: is needed: the bare name would find this two-argument member and not the free function.
void TFormMain::SetGlyph(QToolButton* button, const char* file) { qv::SetGlyph(button, App.Files.sAppDir, file); }
TAudioEngine& TFormMain::AudioGraph() { return Track0().AudioGraph(); }

// A paused song still counts as playing, even with the clock stopped.
bool TFormMain::Playing() const { return TimerMain->isActive() || App.Transport.Paused; }

void TFormMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  TFormControls& c = controls_;
  // A slot must be a member of this window, as the window is the receiver. With nullptr the
  // connect is compiled out and the action is left for others to connect.
  auto add = [this](QMenu* menu, const QString& name, const QString& caption, auto slot,
                    const QKeySequence& key = {}) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    if constexpr (!std::is_same_v<decltype(slot), std::nullptr_t>) connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // An item that others answer: kept where keep points, if anywhere.
  struct TItem {
    const char *name, *caption;
    QAction** keep;
  };
  auto addAll = [&](QMenu* menu, std::initializer_list<TItem> items) {
    for (const TItem& i : items) {
      QAction* a = add(menu, i.name, i.caption, nullptr);
      if (i.keep) *i.keep = a;
    }
  };
  QMenu* file = bar->addMenu("File");
  file->setObjectName("MenuFile");
  QMenu* open = file->addMenu("Open");
  addAll(open, {{"MenuOpenWFile1", "AudioFile", &c.MenuOpenWFile1},
                {"MenuOpenProject", "Project", &c.Project.MenuOpen},
                {"MenuOpenText", "TextFile", nullptr}});
  QMenu* import = file->addMenu("Import");
  for (int t = 1; t <= kTracks; ++t) {
    QAction* a = add(import, QString("MenuImport%1").arg(t), QString("Track%1").arg(t), nullptr);
    // Captions count from 1, tags and the array from 0: Track3 carries tag 2 and sits in
    // MenuImport[2].
    SetTag(a, t - 1);
    c.Project.MenuImport[static_cast<std::size_t>(t - 1)] = a;
  }
  addAll(file, {{"MenuSaveProj", "SaveProject", &c.Project.MenuSave},
                {"MenuSaveProjAs", "SaveProjectAs...", &c.Project.MenuSaveAs}});
  QAction* record = add(file, "MenuRecord", "RecordAudioFile", nullptr);
  connect(record, &QAction::triggered, &Record(), &TRecordPart::SpBtnRecClick);
  Export().AddMenuItems(file, record);
  QMenu* close = file->addMenu("Close");
  QAction* closeRec = nullptr;
  // addAll writes the new action through the pointer to closeRec, so it is set before the connect
  // below reads it.
  addAll(close, {{"MenuCloseAFile", "AudioFile", &c.MenuCloseAFile},
                 {"MenuCloseProject", "Project", &c.Project.MenuClose},
                 {"MenuCloseText", "TextFile", nullptr},
                 {"MenuCloseRec", "AudioFileRec", &closeRec}});
  connect(closeRec, &QAction::triggered, &Record(), &TRecordPart::SpBtnCloseRecClick);
  Effect().AddMenuItems(open, close);
  add(file, "MenuExit", "Close", &TFormMain::SpBtnExitClick, QKeySequence("Ctrl+Q"));

  QMenu* edit = bar->addMenu("Edit");
  addAll(edit, {{"MenuUndoText", "UndoText", nullptr},
                {"MenuCutText", "CutText", nullptr},
                {"MenuCopyText", "CopyText", nullptr},
                {"MenuPasteText", "PasteText", nullptr},
                {"MenuSelectAllText", "SelectAllText", nullptr},
                {"MenuDeleteSelection", "DeleteSelection", nullptr},
                {"MenuResetRepeat", "ResetRepeat", &c.TransportMenu.ResetRepeat},
                {"MenuResetStopDelay", "ResetStopDelay", &c.TransportMenu.ResetStopDelay},
                {"MenuResetSettings", "ResetSettings", &c.Project.MenuReset}});
  QMenu* view = bar->addMenu("View");
  c.MenuViewProp = add(view, "MenuViewProp", "AudioProperties", nullptr);
  add(view, "MenuLargeKeyboard", "Show/HideLargeKeyboard", &TFormMain::SpBtnEnlargeClick);
  QMenu* process = bar->addMenu("Process");  // the transport's
  c.TransportMenu.Play = add(process, "MenuPlay", "Play/RecStart", nullptr, QKeySequence("Ctrl+P"));
  c.TransportMenu.Pause = add(process, "MenuPause", "Pause", nullptr, QKeySequence("Ctrl+B"));
  // Ctrl+S stops the transport here; SaveProject is given no shortcut in this method.
  c.TransportMenu.Stop = add(process, "MenuStop", "Stop", nullptr, QKeySequence("Ctrl+S"));
  QMenu* help = bar->addMenu("Help");
  c.MenuHelp = add(help, "MenuHelp", "OpenHelpFile", nullptr, QKeySequence(Qt::Key_F1));
  c.MenuSupport = add(help, "MenuSupport", "Support", nullptr);
  add(help, "MenuAbout", "About...", &TFormMain::MenuAboutClick);
}

void TFormMain::MenuAboutClick() { FormAbout->exec(); }

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt sends a show event at every show, but FormShow must run once. The flag is set before the
  // call, so a show event raised inside FormShow does not start it again.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// Blocks the calling thread, so on the GUI thread no event or timer is served meanwhile. The added
// millisecond makes BusyWait(0) still sleep: 0 gives 1 ms, 10 gives 11 ms.
void TFormMain::BusyWait(int ms) {
  // The reconfiguring steps keep their pauses, but short and without spinning the CPU.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms + 1));
}

void TFormMain::KillTask() {
  if (Ended) return;
  // Set before the work below, so a nested call returns at once; SignalShutdown also does nothing
  // once it is set.
  Ended = true;
  // The destructor calls this again later, so FinishRecording must bear a second call.
  Record().FinishRecording();
  TimerMess->stop();
  TimerMain->stop();
  if (services_.KillTask) {
    services_.KillTask();
  } else {
    // Only asks the event loop to leave: control returns to the caller, whose remaining code still
    // runs on a live window.
    QCoreApplication::exit(0);
  }
}

}  // namespace qv
