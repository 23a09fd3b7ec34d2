#include "app/ui/form_main.h"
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
#include "window/ui/glyph.h"
#include "window/ui/main_bracket.h"
#include "window/ui/qt_dialogs.h"
#include "app/ui/secondary_windows.h"
#include "app/ui/transport_host.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"
#include "app/ui/effect_host.h"
#include "app/ui/export_host.h"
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
  FormMain = this;
  Rng = TMtRandom(std::random_device{}());  // seeded once; tests may seed their own
  setObjectName("FormMain");
  setWindowTitle("Quintavel");
  resize(1000, 600);
  if (services_.Dialogs) {
    dialogs_ = services_.Dialogs;
  } else {
    ownDialogs_ = std::make_unique<TQtDialogs>(this);
    dialogs_ = ownDialogs_.get();
  }
  context_ = MakeFormContext(*this);
  lyricsHost_ = MakeLyricsHost(*this);
  lyrics_ = std::make_unique<TLyricsPart>(*context_, *lyricsHost_);
  tracksHost_ = MakeTracksHost(*this);
  tracks_ = std::make_unique<TTrackRowsPart>(*context_, *tracksHost_, Rng, BoxClipboard);
  transportHost_ = MakeTransportPartHost(*this);
  transport_ = std::make_unique<TTransportPart>(*context_, *transportHost_);
  effectHost_ = MakeEffectHost(*this);
  effect_ = std::make_unique<TEffectPart>(Context(), *effectHost_);
  exportHost_ = MakeExportHost(*this);
  export_ = std::make_unique<TExportPart>(Context(), *exportHost_);
  recordHost_ = MakeRecordHost(*this);
  record_ = std::make_unique<TRecordPart>(*context_, *recordHost_);
  projectHost_ = MakeProjectHost(*this);
  project_ = std::make_unique<TProjectPart>(*context_, *projectHost_);
  midiDevicesHost_ = MakeMidiDevicesHost(*this);
  midiDevices_ = std::make_unique<TMidiDevicesPart>(*context_, *midiDevicesHost_);
  audioDevicesHost_ = MakeAudioDevicesHost(*this);
  audioDevices_ = std::make_unique<TAudioDevicesPart>(*context_, *audioDevicesHost_, Devices);
  if (services_.PropertiesFile.empty()) services_.PropertiesFile = PropertiesFile();

  TimerMess = new QTimer(this);
  TimerMess->setObjectName("TimerMess");
  TimerMess->setInterval(1000);
  connect(TimerMess, &QTimer::timeout, this, &TFormMain::TimerMessTimer);
  Bracket = new TMainBracket(App.Undo, [this] { Project().SaveUndoText(); }, [this] { Project().SaveUndoProj(); }, this);
  TimerMain = new QTimer(this);
  TimerMain->setObjectName("TimerMain");
  TimerMain->setInterval(1000);
  track0Host_ = MakeTrack0Host(*this);
  track0_ = std::make_unique<TTrack0Part>(Context(), *track0Host_, services_.AudioGraph);

  // The whole column scrolls inside the window; the grid area scrolls on its own.
  auto* outer = new QScrollArea(this);
  outer->setObjectName("FormScroll");
  outer->setWidgetResizable(true);
  auto* column = new QWidget(outer);
  column->setObjectName("FormColumn");
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildMenus();
  InitChannels();
  layout->addWidget(Channels().BuildPanel(column));
  BuildGridArea(layout);
  BuildPanelMainP(layout);
  BuildPanelControls(layout);
  BuildPanelTest(layout);
  Tracks().ConnectTrackZero();
  layout->addStretch(1);
  outer->setWidget(column);
  setCentralWidget(outer);
  Transport().Init();
  Record().ConnectTransport();
  Track0Player = &Track0().Player();
  Track0().Init();
  Track0().ConnectMenu(findChild<QAction*>("MenuOpenWFile1"), findChild<QAction*>("MenuCloseAFile"));
  // Top is loudest: the arrow keys and the wheel follow the picture.
  for (int t = 1; t <= kTracks; ++t)
    if (auto* s = Ctl<QSlider>(QString("TrackBarVol%1").arg(t).toLatin1())) s->setInvertedControls(true);
  if (auto* s = Ctl<QSlider>("TrackBarRecVol")) s->setInvertedControls(true);

  FormCreate();
  Project().ConnectCommands();
  InitDesktop();

  FormAbout = new TFormAbout(this);
  FormProp = new TFormProp(this);
  InitPropApply();
  lyrics_->Init();
  FormLargeKeys = new TFormLargeKeys(Context(), Channels());
  Channels().SetLargeKeyboard(FormLargeKeys->Keys());
  FormVstEff = Effect().MakeWindow();
  Effect().ConnectAudio();
  ConnectAudioDevices();
  Export().MakeAudioDialog();
}

TFormMain::~TFormMain() {
  // The title's check runs no more on a window that is ending.
  if (auto* loop = QAbstractEventDispatcher::instance()) disconnect(loop, nullptr, this, nullptr);
  Record().FinishRecording();
  transport_->End();
  TimerMess->stop();
  TimerMain->stop();
  if (FormMain == this) FormMain = nullptr;
}

void TFormMain::SetGlyph(QToolButton* button, const char* file) { qv::SetGlyph(button, App.Files.sAppDir, file); }
TAudioEngine& TFormMain::AudioGraph() { return Track0().AudioGraph(); }

bool TFormMain::Playing() const { return TimerMain->isActive() || App.Transport.Paused; }

void TFormMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto add = [this](QMenu* menu, const QString& name, const QString& caption, auto slot,
                    const QKeySequence& key = {}) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    if constexpr (!std::is_same_v<decltype(slot), std::nullptr_t>) connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QMenu* file = bar->addMenu("File");
  file->setObjectName("MenuFile");
  QMenu* open = file->addMenu("Open");
  const std::pair<const char*, const char*> opens[] = {
      {"MenuOpenWFile1", "AudioFile"}, {"MenuOpenProject", "Project"}, {"MenuOpenText", "TextFile"}};
  for (auto [name, caption] : opens) add(open, name, caption, nullptr);
  QMenu* import = file->addMenu("Import");
  for (int t = 1; t <= kTracks; ++t) SetTag(add(import, QString("MenuImport%1").arg(t), QString("Track%1").arg(t), nullptr), t - 1);
  add(file, "MenuSaveProj", "SaveProject", nullptr);
  add(file, "MenuSaveProjAs", "SaveProjectAs...", nullptr);
  QAction* record = add(file, "MenuRecord", "RecordAudioFile", nullptr);
  connect(record, &QAction::triggered, &Record(), &TRecordPart::SpBtnRecClick);
  Export().AddMenuItems(file, record);
  QMenu* close = file->addMenu("Close");
  const std::pair<const char*, const char*> closes[] = {{"MenuCloseAFile", "AudioFile"}, {"MenuCloseProject", "Project"},
                                                        {"MenuCloseText", "TextFile"},   {"MenuCloseRec", "AudioFileRec"}};
  for (auto [name, caption] : closes)
    if (QAction* a = add(close, name, caption, nullptr); a->objectName() == "MenuCloseRec")
      connect(a, &QAction::triggered, &Record(), &TRecordPart::SpBtnCloseRecClick);
  Effect().AddMenuItems(open, close);
  add(file, "MenuExit", "Close", &TFormMain::SpBtnExitClick, QKeySequence("Ctrl+Q"));

  QMenu* edit = bar->addMenu("Edit");
  for (const char* item : {"UndoText", "CutText", "CopyText", "PasteText", "SelectAllText", "DeleteSelection",
                           "ResetRepeat", "ResetStopDelay", "ResetSettings"})
    add(edit, QString("Menu") + item, item, nullptr);
  QMenu* view = bar->addMenu("View");
  add(view, "MenuViewProp", "AudioProperties", nullptr);
  add(view, "MenuLargeKeyboard", "Show/HideLargeKeyboard", &TFormMain::SpBtnEnlargeClick);
  QMenu* process = bar->addMenu("Process");
  add(process, "MenuPlay", "Play/RecStart", nullptr, QKeySequence("Ctrl+P"));  // the transport's
  add(process, "MenuPause", "Pause", nullptr, QKeySequence("Ctrl+B"));
  add(process, "MenuStop", "Stop", nullptr, QKeySequence("Ctrl+S"));
  QMenu* help = bar->addMenu("Help");
  add(help, "MenuHelp", "OpenHelpFile", nullptr, QKeySequence(Qt::Key_F1));
  add(help, "MenuSupport", "Support", nullptr);
  add(help, "MenuAbout", "About...", &TFormMain::MenuAboutClick);
}

void TFormMain::MenuAboutClick() { FormAbout->exec(); }

void TFormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TFormMain::BusyWait(int ms) {
  // The reconfiguring steps keep their pauses, but short and without spinning the CPU.
  std::this_thread::sleep_for(std::chrono::milliseconds(ms + 1));
}

void TFormMain::KillTask() {
  if (Ended) return;
  Ended = true;
  Record().FinishRecording();
  TimerMess->stop();
  TimerMain->stop();
  if (services_.KillTask) {
    services_.KillTask();
  } else {
    QCoreApplication::exit(0);
  }
}

}  // namespace qv
