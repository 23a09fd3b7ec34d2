#include "effects/ui/form_vst_eff.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <utility>

#include "window/ui/window_fit.h"
#include "effects/effect_rules.h"
#include "effects/io/fx_jobs.h"
#include "effects/io/fx_param_sender.h"
#include "effects/io/fx_proxy.h"
#include "effects/ui/control_panel.h"
#include "platform/dialogs.h"
#include "window/app_state.h"
#include "window/ui/window_context.h"

namespace qv {
namespace {

// How long a close waits for the editor to go before it hides the panel under it: a moment
// (an OpenGL editor takes over half a second), shorter when the program ends.
constexpr int kEditorCloseMs = 1500;
constexpr int kEditorCloseAtExitMs = 500;

const char* InvalidText(EFxKind kind) {
  return kind == EFxKind::Vst3 ? kInvalidVst3 : kind == EFxKind::Lv2 ? kInvalidLv2 : kInvalidVst2;
}

}  // namespace

// A tool window of the main window's: the window manager keeps it above the main window and
// minimises it with it (a plain top-level window went behind at the first click on the main one).
TFormVstEff::TFormVstEff(IWindowContext& context, IEffectWindowOwner& owner)
    : QWidget(&context.Window(), Qt::Tool), context_(context), owner_(owner) {
  setObjectName("FormVstEff");
  setWindowTitle(kVstCaption);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  panel_ = new QWidget(this);
  panel_->setObjectName("PanelVstEff");
  panel_->setAttribute(Qt::WA_NativeWindow);  // the editor's X11 parent
  panel_->setFixedSize(784, 461);
  layout->addWidget(panel_, 0, Qt::AlignLeft | Qt::AlignTop);
  resize(784, 461);
  watch_ = new QTimer(this);
  watch_->setObjectName("TimerFxWatch");
  // Also the pace of the effect's meters in its panel.
  watch_->setInterval(33);
  connect(watch_, &QTimer::timeout, this, &TFormVstEff::Watch);
  loadWatch_ = new QTimer(this);
  loadWatch_->setObjectName("TimerFxLoad");
  loadWatch_->setInterval(TFxProxy::kWaitStepMs);
  connect(loadWatch_, &QTimer::timeout, this, &TFormVstEff::LoadDone);
  context_.App().FrmVstEffReady = true;
}

// The graph may be gone already when the window goes: it keeps its own reference.
TFormVstEff::~TFormVstEff() {
  InsertSink = nullptr;
  FormDestroy();
}

bool TFormVstEff::EffectActive() const { return effect_ != nullptr; }
unsigned TFormVstEff::EffectLatency() const { return effect_ && !effect_->Failed() ? effect_->Latency() : 0; }
bool TFormVstEff::Vst3Active() const { return effect_ && Kind == EFxKind::Vst3; }

void TFormVstEff::KeepStateForReload() {
  keepState_ = true;
  reloadKeepsNumber_ = true;
}

void TFormVstEff::CloseEffect() {
  if (!isVisible()) return;
  reloadPending_ = EffectActive() || EffectLoading();
  KeepStateForReload();
  close();
}

void TFormVstEff::ReopenEffect() {
  if (!reloadPending_) return;
  reloadPending_ = false;
  if (!FileName.empty() && !isVisible()) owner_.OpenVstEff();
}

void TFormVstEff::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  const QPoint last = place_;
  Place(placed_ ? &last : nullptr);  // first centred, never over the main window's menus
  FormShow();
  shownAt_ = FrameTopLeft(this);
}

void TFormVstEff::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (e->spontaneous()) return;
  place_ = FrameTopLeft(this);
  placed_ = true;
}

void TFormVstEff::Place(const QPoint* at) {
  const QScreen* screen = context_.Window().screen();
  if (!screen) return;
  MoveFrameTo(this, FitIntoWork(screen->availableGeometry(), size(), FrameOf(this), at).topLeft());
}

void TFormVstEff::closeEvent(QCloseEvent* e) {
  FormClose();
  e->accept();
}

void TFormVstEff::SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost> host) {
  if (InsertSink) InsertSink(mode, std::move(host));
}

void TFormVstEff::SetLed(ELed state) {
  QLabel* led = owner_.Led();
  if (!led) return;
  led->setProperty("Value", state == ELed::On);
  led->setProperty("Loading", state == ELed::Loading);
  led->setStyleSheet(state == ELed::On ? "color:lime" : state == ELed::Loading ? "color:orange" : "color:gray");
  led->setToolTip(state == ELed::Loading ? kEffectLoading : "");
}

void TFormVstEff::LoadFailed(const std::string& message) {
  DropControls();
  effect_.reset();
  SetInsert(EInsertMode::Direct, nullptr);
  FileName.clear();
  SetLed(ELed::Off);
  keptState_.reset();  // the window keeps the caption and size of the last good load
  context_.Dialogs().ShowMessage(message);
}

// The load runs on: until the helper answers, track 0 goes on without the effect.
void TFormVstEff::FormShow() {
  if (effect_ || load_) return;  // already holds its effect, or is loading it
  if (setAside_ && setAsideFile_ == FileName) {
    load_ = std::exchange(setAside_, nullptr);
    Kind = loadKind_ = setAsideKind_;
    loadFile_ = setAsideFile_;
    SetLed(ELed::Loading);
    loadWatch_->start();
    return;
  }
  DropSetAside();  // another effect is chosen
  const std::string file = FileName;
  std::error_code ec;
  const EFxKind kind = file.empty() ? EFxKind::Vst2 : FxKindOf(file);
  // An LV2 effect's URI names no file: the helper says whether it is installed.
  if (file.empty() || (kind != EFxKind::Lv2 && !std::filesystem::exists(file, ec))) {
    LoadFailed(kVstFileNotExists);
    return;
  }
  Kind = loadKind_ = kind;
  if (kind == EFxKind::Lv2 && (!controls_ || controlsFor_ != file)) {
    controls_ = TOffThread<TControlPorts>::Start([file] {
      return TControlPorts{Lv2Controls(file), Lv2OutputControls(file)};
    });
    controlsFor_ = file;
  }
  loadFile_ = file;
  if (StreamFormat) StreamFormat(SampleRate, BlockFrames);
  TFxLoadRequest request;
  request.File = file;
  request.Kind = kind;
  request.SampleRate = SampleRate;
  request.BlockFrames = BlockFrames;
  // Editors draw into an X11 window of ours: without X (offscreen, Wayland without XWayland)
  // the effect runs without its editor rather than being called invalid.
  if (QGuiApplication::platformName() == "xcb")
    request.EditorParent = static_cast<unsigned long>(panel_->winId());
  // Settings kept from the effect's last run survive its reload (kept until a load takes
  // them: a load given up leaves them to the next).
  if (keptState_ && keptFile_ == file) request.StateFrom = keptState_;
  load_ = TFxLoadJob::Start(std::move(request));
  SetLed(ELed::Loading);
  loadWatch_->start();
}

void TFormVstEff::LoadDone() {
  if (setAside_ && setAside_->Done()) SetAsideDone();
  if (!load_) {
    if (!setAside_) loadWatch_->stop();
    return;
  }
  if (!load_->Done()) return;
  loadWatch_->stop();
  const std::shared_ptr<TFxLoadJob> job = std::exchange(load_, nullptr);
  const EFxKind kind = loadKind_;
  const std::string file = FileName;
  if (job->Outcome() == EFxLoadOutcome::Stopped) {
    // Its old helper hung on the settings: lost, and the effect not loaded again.
    LoadFailed(kEffectStopped);
    return;
  }
  const std::shared_ptr<TFxProxy> fx = job->Effect();
  if (!fx) {
    LoadFailed(InvalidText(kind));
    return;
  }
  double rate = SampleRate;
  unsigned frames = BlockFrames;
  if (StreamFormat) StreamFormat(rate, frames);
  if (!fx->PreparedFor(rate, frames)) {
    // The stream changed while it loaded: loaded again for the new one, never waited for here.
    FormShow();
    return;
  }
  effect_ = fx;
  fx->SetTransport(SongTransport);
  // An LV2 effect without an editor here shows its controls; one whose editor opened in a
  // window of its own shows them beside it.
  const bool lv2 = kind == EFxKind::Lv2;
  externalEditor_ = lv2 && job->EditorOpen() && fx->EditorExternal();
  editorOpen_ =
      (lv2 ? job->EditorOpen() && !externalEditor_ : true) && QGuiApplication::platformName() == "xcb";
  values_ = job->Values();
  if (lv2) sender_ = std::make_shared<TFxParamSender>(fx);
  keptState_.reset();
  SetInsert(EInsertMode::Effect, fx);
  // The other paths are delayed alike at once while nothing plays, else from the next Stop.
  if (LatencySink && !(SoundPlays && SoundPlays())) LatencySink(fx->Latency());
  lateShown_ = 0;
  SetLed(ELed::On);
  int& counter = kind == EFxKind::Vst3 ? iVst3Nr : kind == EFxKind::Lv2 ? iLv2Nr : iVst2Nr;
  if (!reloadKeepsNumber_ || shownNumberFile_ != file) {
    shownNumber_ = counter++;
    shownNumberFile_ = file;
  }
  reloadKeepsNumber_ = false;
  setWindowTitle(QString::fromStdString(kind == EFxKind::Lv2 ? Lv2EffectCaption(shownNumber_, fx->Info().Name)
                                                             : EffectCaption(kind == EFxKind::Vst3, shownNumber_, file)));
  const QSize before = size();
  Fit(job->EditorWidth(), job->EditorHeight());
  // The editor's size may take it past the screen's edge: placed again from where it was shown.
  if (isVisible() && size() != before) Place(&shownAt_);
  watch_->start();
  ShowControls();
  if (!lv2 && QGuiApplication::platformName() != "xcb") context_.Dialogs().ShowMessage(kEditorNeedsX11);
}

void TFormVstEff::DropLoad() {
  if (!setAside_) loadWatch_->stop();
  if (const auto job = std::exchange(load_, nullptr)) job->Abandon();
}

void TFormVstEff::DropSetAside() {
  if (const auto job = std::exchange(setAside_, nullptr)) job->Abandon();
  if (!load_) loadWatch_->stop();
}

// A load set aside has its answer before its reload came. A good one waits for the reload; a
// failed one is told now, and the effect is not loaded again until it is chosen again.
void TFormVstEff::SetAsideDone() {
  if (setAside_->Outcome() == EFxLoadOutcome::Loaded) return;
  const std::shared_ptr<TFxLoadJob> job = std::exchange(setAside_, nullptr);
  if (context_.App().WillCloseApp || FileName != setAsideFile_) return;  // nobody waits for it any more
  if (job->Outcome() == EFxLoadOutcome::Stopped)
    LoadFailed(kEffectStopped);
  else
    LoadFailed(InvalidText(setAsideKind_));
}

void TFormVstEff::Fit(int width, int height) {
  // An LV2 editor's size is its window's, as a VST 3 one's.
  const TEffectFit f = FitEffect(Kind == EFxKind::Vst3 || Kind == EFxKind::Lv2, width, height);
  panel_->setFixedSize(f.PanelWidth, f.PanelHeight);
  // The outer sizes assume the old frame; here the client area fits the panel exactly. The
  // layout takes the panel's new size first, or the old one would bound the window's.
  if (layout()) layout()->activate();
  setFixedSize(f.PanelWidth, f.PanelHeight);
}

void TFormVstEff::FormClose() {
  if (load_) {
    if (keepState_) {
      // Closed for a reload while it loads: the load goes on, and the reload takes it up.
      setAside_ = std::exchange(load_, nullptr);
      setAsideKind_ = loadKind_;
      setAsideFile_ = loadFile_;
    } else {
      // Closed by the user while it loads: the load is given up, and a later load starts
      // afresh with the settings this one would have taken over.
      DropLoad();
    }
    SetLed(ELed::Off);
    keepState_ = false;
    return;
  }
  if (!effect_ || closing_) {
    keepState_ = false;
    return;
  }
  closing_ = true;
  watch_->stop();
  const std::shared_ptr<TFxParamSender> moves = sender_;
  DropControls();  // the close job has the proxy to itself from here
  std::erase_if(closes_, [](const std::shared_ptr<TFxCloseJob>& j) { return j->Done(); });
  const std::shared_ptr<TFxCloseJob> job = TFxCloseJob::Start(effect_, keepState_, moves);
  closes_.push_back(job);
  // Direct at once, also when a reload follows: the insert never rests unlinked.
  SetInsert(EInsertMode::Direct, nullptr);
  if (editorOpen_) {
    // Editors break when the panel they draw in is hidden under them (a plug-in that draws
    // with OpenGL went down): a moment for the editor to close first, never longer.
    const int ms = context_.App().WillCloseApp ? kEditorCloseAtExitMs : kEditorCloseMs;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
      if (job->EditorClosed() || job->Done() || std::chrono::steady_clock::now() >= until) loop.quit();
    });
    poll.start(TFxProxy::kWaitStepMs / 2);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    editorOpen_ = false;
  }
  // The running effect's file: a Stop may come for a new one the user has just chosen.
  if (keepState_) {
    keptFile_ = shownNumberFile_;
    keptState_ = job;
  }
  keepState_ = false;
  effect_.reset();
  SetLed(ELed::Off);
  closing_ = false;
  if (context_.App().ClosingVst) owner_.StartTimerCloseVst();
}

// The program ends: no helper is waited for, and one still answering is killed.
void TFormVstEff::FormDestroy() {
  watch_->stop();
  DropLoad();
  DropSetAside();
  for (const auto& job : closes_) job->Abandon();
  closes_.clear();
  keptState_.reset();
  if (effect_) {
    SetInsert(EInsertMode::Direct, nullptr);
    effect_->Abandon();
    effect_.reset();
  }
  // Every helper given up: their jobs and reapers end within a step or two, before the objects
  // of the program's end go.
  TFxProxy::AwaitThreads(std::chrono::milliseconds(kEditorCloseAtExitMs));
}

void TFormVstEff::Watch() {
  if (!effect_) {
    watch_->stop();
    return;
  }
  effect_->CheckAlive();  // the editor's idle calls, between requests
  if (effect_->Failed()) {
    watch_->stop();
    SetInsert(EInsertMode::Direct, nullptr);
    DropControls();
    effect_.reset();
    SetLed(ELed::Off);
    keptState_.reset();
    hide();
    context_.Dialogs().ShowMessage(kEffectStopped);
    return;
  }
  ShowControls();
  FollowEditor();
  int w, h;
  effect_->TakeResize(w, h);
  if (w > 0 && h > 0) Fit(w, h);
  // Blocks the helper returned too late went out without the effect: the LED's hint says so.
  if (const unsigned late = effect_->LateBlocks(); late != lateShown_) {
    lateShown_ = late;
    if (QLabel* led = owner_.Led())
      led->setToolTip(QString("%1 blocks went out without the effect: it came back too late").arg(late));
  }
}

void TFormVstEff::ShowControls() {
  if (Kind != EFxKind::Lv2 || !effect_ || editorOpen_ || controlPanel_ || !controls_ || !controls_->Done() ||
      controlsFor_ != FileName)
    return;
  const std::vector<TLv2Control>& controls = controls_->Value().Inputs;
  // As the effect has them (a reload brings its settings back), read by the load.
  for (size_t i = values_.size(); i < controls.size(); ++i) values_.push_back(controls[i].Default);
  values_.resize(controls.size());
  controlPanel_ = new TControlPanel(
      panel_, controls, values_,
      [this](int index, double value) {
        // Sent without waiting: a helper that does not answer never holds the window.
        if (static_cast<size_t>(index) < values_.size()) values_[index] = value;
        if (sender_ && effect_ && !effect_->Failed()) sender_->Move(index, value);
      },
      controls_->Value().Outputs);
  controlPanel_->setGeometry(panel_->rect());
  controlPanel_->show();
}

void TFormVstEff::FollowEditor() {
  if (Kind != EFxKind::Lv2 || !effect_) return;
  for (const auto& [index, value] : effect_->TakeMoves()) {
    if (index < 0 || static_cast<size_t>(index) >= values_.size()) continue;
    values_[index] = value;
    if (controlPanel_) controlPanel_->ShowValue(index, value);
  }
  if (const std::vector<float> outputs = effect_->TakeOutputs(); !outputs.empty() && controlPanel_)
    controlPanel_->ShowOutputs(outputs);
  if (effect_->TakeEditorClosed()) externalEditor_ = false;
}

bool TFormVstEff::MovesPending() const { return sender_ && sender_->Pending(); }

void TFormVstEff::DropControls() {
  delete std::exchange(controlPanel_, nullptr);
  sender_.reset();
  externalEditor_ = false;
}

}  // namespace qv
