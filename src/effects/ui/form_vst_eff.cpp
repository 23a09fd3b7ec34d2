#include "effects/ui/form_vst_eff.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <utility>

#include "app/ui/form_main.h"
#include "app/ui/window_fit.h"
#include "effects/effect_rules.h"
#include "effects/io/fx_proxy.h"
#include "effects/ui/helper_wait.h"

namespace qv {

// A tool window of the main window's: the window manager keeps it above the main window and
// minimises it with it (a plain top-level window went behind at the first click on the main one).
TFormVstEff::TFormVstEff(TFormMain* main) : QWidget(main, Qt::Tool), main_(main) {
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
  watch_->setInterval(100);
  connect(watch_, &QTimer::timeout, this, &TFormVstEff::Watch);
  main->App.FrmVstEffReady = true;
}

// The graph may be gone already when the window goes: it keeps its own reference.
TFormVstEff::~TFormVstEff() {
  InsertSink = nullptr;
  FormDestroy();
}

bool TFormVstEff::EffectActive() const { return effect_ != nullptr; }
unsigned TFormVstEff::EffectLatency() const { return effect_ && !effect_->Failed() ? effect_->Latency() : 0; }
bool TFormVstEff::Vst3Active() const { return effect_ && Vst3; }

void TFormVstEff::KeepStateForReload() {
  keepState_ = true;
  reloadKeepsNumber_ = true;
}

void TFormVstEff::CloseEffect() {
  if (!isVisible()) return;
  reloadPending_ = EffectActive();
  KeepStateForReload();
  close();
}

void TFormVstEff::ReopenEffect() {
  if (!reloadPending_) return;
  reloadPending_ = false;
  if (!FileName.empty() && !isVisible()) main_->OpenVstEff();
}

void TFormVstEff::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  const QPoint last = place_;
  Place(placed_ ? &last : nullptr);  // first centred, never over the main window's menus
  FormShow();
  if (isVisible()) {
    const QPoint now = FrameTopLeft(this);
    Place(&now);  // the editor's size may take it past the screen's edge
  }
}

void TFormVstEff::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (e->spontaneous()) return;
  place_ = FrameTopLeft(this);
  placed_ = true;
}

void TFormVstEff::Place(const QPoint* at) {
  if (!main_->screen()) return;
  MoveFrameTo(this, FitIntoWork(main_->screen()->availableGeometry(), size(), FrameOf(this), at).topLeft());
}

void TFormVstEff::closeEvent(QCloseEvent* e) {
  if (waiting_) {
    closeAfterWait_ = true;
    e->ignore();
    return;
  }
  FormClose();
  e->accept();
}

void TFormVstEff::SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost> host) {
  if (InsertSink) InsertSink(mode, std::move(host));
}

void TFormVstEff::SetLed(bool on) {
  auto* led = main_->Ctl<QLabel>("LedVst");
  if (!led) return;
  led->setProperty("Value", on);
  led->setStyleSheet(on ? "color:lime" : "color:gray");
}

void TFormVstEff::LoadFailed(const std::string& message) {
  effect_.reset();
  SetInsert(EInsertMode::Direct, nullptr);
  FileName.clear();
  SetLed(false);
  keptState_.clear();  // the window keeps the caption and size of the last good load
  main_->Dialogs().ShowMessage(message);
}

void TFormVstEff::FormShow() {
  if (effect_ || waiting_) return;  // already holds its effect, or is loading it
  const std::string file = FileName;
  std::error_code ec;
  if (file.empty() || !std::filesystem::exists(file, ec)) {
    LoadFailed(kVstFileNotExists);
    return;
  }
  Vst3 = IsVst3File(file);
  const bool vst3 = Vst3;
  // Editors draw into an X11 window of ours: without X (offscreen, Wayland without XWayland)
  // the effect runs without its editor rather than being called invalid.
  const bool canShowEditor = QGuiApplication::platformName() == "xcb";
  std::shared_ptr<TFxProxy> fx;
  int width = 0, height = 0;
  bool loaded;
  {
    waiting_ = true;
    THelperWait wait(main_);
    std::string error;
    fx = TFxProxy::Start(file, vst3 ? EFxKind::Vst3 : EFxKind::Vst2, error);
    loaded = Load(fx, canShowEditor, width, height);
    // The graph prepares the effect for its stream: a request that waits like the others.
    if (loaded && !destroyed_) SetInsert(EInsertMode::Effect, fx);
    waiting_ = false;
  }
  if (destroyed_) return;  // the program ends: the helper goes with fx
  if (!loaded) {
    LoadFailed(vst3 ? kInvalidVst3 : kInvalidVst2);
  } else {
    effect_ = fx;
    if (LatencySink) LatencySink(fx->Latency());  // loaded while no sound plays
    lateShown_ = 0;
    SetLed(true);
    int& counter = vst3 ? iVst3Nr : iVst2Nr;
    if (!reloadKeepsNumber_ || shownNumberFile_ != file) {
      shownNumber_ = counter++;
      shownNumberFile_ = file;
    }
    reloadKeepsNumber_ = false;
    setWindowTitle(QString::fromStdString(EffectCaption(vst3, shownNumber_, file)));
    Fit(width, height);
    watch_->start();
    if (!canShowEditor) main_->Dialogs().ShowMessage(kEditorNeedsX11);
  }
  // A close asked for while the load waited: after the show that runs this.
  if (std::exchange(closeAfterWait_, false))
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

bool TFormVstEff::Load(const std::shared_ptr<TFxProxy>& fx, bool withEditor, int& width, int& height) {
  if (!fx || !fx->Info().HasEditor || !fx->Info().HasAudioOutput || fx->Info().IsInstrument ||
      !fx->Prepare(SampleRate, BlockFrames))
    return false;
  // Settings kept from the effect's last run survive its reload.
  if (!keptState_.empty() && keptFile_ == FileName) fx->SetState(keptState_);
  keptState_.clear();
  if (withEditor && !fx->OpenEditor(static_cast<unsigned long>(panel_->winId()), width, height)) return false;
  return !fx->Failed() && !destroyed_;  // a plug-in that hung on its settings is no usable effect
}

void TFormVstEff::Fit(int width, int height) {
  const TEffectFit f = FitEffect(Vst3, width, height);
  panel_->setFixedSize(f.PanelWidth, f.PanelHeight);
  // The outer sizes assume the old frame; here the client area fits the panel exactly. The
  // layout takes the panel's new size first, or the old one would bound the window's.
  if (layout()) layout()->activate();
  setFixedSize(f.PanelWidth, f.PanelHeight);
}

void TFormVstEff::FormClose() {
  if (!effect_ || closing_) {
    keepState_ = false;
    return;
  }
  closing_ = true;
  watch_->stop();
  const std::shared_ptr<TFxProxy> fx = effect_;
  {
    waiting_ = true;
    THelperWait wait(main_);
    if (keepState_) {
      // The running effect's file: a Stop may come for a new one the user has just chosen.
      keptFile_ = shownNumberFile_;
      keptState_ = fx->GetState().value_or("");
    }
    fx->CloseEditor();
    waiting_ = false;
  }
  closeAfterWait_ = false;  // this is the close
  keepState_ = false;
  const bool hung = fx->Failed();
  // Direct at once, also when a reload follows: the insert never rests unlinked.
  SetInsert(EInsertMode::Direct, nullptr);
  effect_.reset();
  SetLed(false);
  closing_ = false;
  if (hung && !destroyed_) {
    // Not loaded again by the reload that may follow, and its settings are lost: say so, once
    // the close's caller is done.
    FileName.clear();
    keptState_.clear();
    QMetaObject::invokeMethod(
        this, [this] { main_->Dialogs().ShowMessage(kEffectStopped); }, Qt::QueuedConnection);
  }
  if (main_->App.ClosingVst) main_->StartTimerCloseVst();
}

void TFormVstEff::FormDestroy() {
  watch_->stop();
  if (waiting_) destroyed_ = true;
  if (!effect_) return;
  SetInsert(EInsertMode::Direct, nullptr);
  effect_.reset();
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
    effect_.reset();
    SetLed(false);
    keptState_.clear();
    hide();
    main_->Dialogs().ShowMessage(kEffectStopped);
    return;
  }
  int w, h;
  effect_->TakeResize(w, h);
  if (w > 0 && h > 0) Fit(w, h);
  // Blocks the helper returned too late went out without the effect: the LED's hint says so.
  if (const unsigned late = effect_->LateBlocks(); late != lateShown_) {
    lateShown_ = late;
    if (auto* led = main_->Ctl<QLabel>("LedVst"))
      led->setToolTip(QString("%1 blocks went out without the effect: it came back too late").arg(late));
  }
}

}  // namespace qv
