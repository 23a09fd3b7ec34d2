#include "effects/ui/effect_part.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cmath>
#include <optional>

#include "effects/effect_rules.h"
#include "effects/ui/effect_choice.h"
#include "window/app_state.h"
#include "window/ui/guarded.h"
#include "window/ui/accessible.h"
#include "window/ui/widgets.h"
#include "window/ui/window_context.h"

namespace qv {

TEffectPart::TEffectPart(IWindowContext& context, IEffectPartHost& host) : TWindowPart(context, host) {
  TimerCloseVst = new QTimer(this);
  TimerCloseVst->setObjectName("TimerCloseVst");
  TimerCloseVst->setInterval(100);
  connect(TimerCloseVst, &QTimer::timeout, this, &TEffectPart::TimerCloseVstTimer);
}

// The window goes after the part, with the main window: nothing of the part is called then.
TEffectPart::~TEffectPart() {
  if (!window_) return;
  window_->InsertSink = nullptr;
  window_->LatencySink = nullptr;
  window_->StreamFormat = nullptr;
  window_->SoundPlays = nullptr;
}

QWidget* TEffectPart::BuildButtons(QWidget* parent) {
  auto* buttons = new QWidget(parent);
  auto* grid = new QGridLayout(buttons);
  grid->setContentsMargins(0, 0, 0, 0);  // the rows line up with the panel's others
  open_ = SpeedButton(buttons, "SpBtnOpenVstEff", "VST", "OpenVSTPlugin");
  close_ = SpeedButton(buttons, "SpBtnCloseVstEff", "Close", "CloseVSTPlugin");
  help_ = SpeedButton(buttons, "SpBtnEffHelp", "?", "What do the VST-effect plugin mean?");
  led_ = Label(buttons, "LedVst", "o");
  SetAccessible(open_, "Open effect plug-in");
  SetAccessible(close_, "Close effect plug-in");
  SetAccessible(help_, "About effect plug-ins");
  grid->addWidget(open_, 0, 0);
  grid->addWidget(close_, 1, 0);
  grid->addWidget(help_, 2, 0);
  grid->addWidget(led_, 3, 0);
  connect(open_, &QToolButton::clicked, this, &TEffectPart::SpBtnOpenVstEffClick);
  connect(close_, &QToolButton::clicked, this, &TEffectPart::SpBtnCloseVstEffClick);
  connect(help_, &QToolButton::clicked, this, &TEffectPart::SpBtnEffHelpClick);
  return buttons;
}

void TEffectPart::AddMenuItems(QMenu* open, QMenu* close) {
  QAction* openItem = open->addAction("VST plugin");
  openItem->setObjectName("MenuOpenVST");
  connect(openItem, &QAction::triggered, this, &TEffectPart::SpBtnOpenVstEffClick);
  QAction* closeItem = close->addAction("VST plugin");
  closeItem->setObjectName("MenuCloseVST");
  connect(closeItem, &QAction::triggered, this, &TEffectPart::SpBtnCloseVstEffClick);
}

TFormVstEff* TEffectPart::MakeWindow() {
  window_ = new TFormVstEff(context_, *this);
  window_->SongTransport = songTransport_;  // told before the window was made
  return window_;
}

void TEffectPart::ConnectAudio() {
  window_->InsertSink = [this](EInsertMode mode, std::shared_ptr<IEffectHost> fx) {
    host_.SetInsert(mode, std::move(fx));
  };
  window_->LatencySink = [this](unsigned frames) { host_.SetLatencyCompensation(frames); };
  host_.GraphFormat(window_->SampleRate, window_->BlockFrames);
  // The format the insert prepares an effect for: prepared so already, it is put in at once.
  window_->StreamFormat = [this](double& rate, unsigned& frames) { host_.StreamFormat(rate, frames); };
  window_->SoundPlays = [this] { return context_.Playing(); };
}

void TEffectPart::SpBtnOpenVstEffClick() {
  Guarded(context_.Dialogs(), [this] {
    host_.OpenPendingStream();
    TAppState& app = context_.App();
    if (app.AddProgress) return;
    const std::optional<TEffectChoice> chosen = ChooseEffect(context_.Dialogs(), host_.EffectDialogFolder());
    if (!chosen) return;
    window_->FileName = chosen->Plugin;
    if (chosen->FromFile) host_.RememberEffectFolder(chosen->Picked);
    if (context_.Playing()) {  // loads once the song has stopped
      app.WillOpenVst = true;
      host_.PressStop();
      return;
    }
    if (window_->isVisible()) window_->close();
    OpenVstEff();
  });
}

void TEffectPart::OpenVstEff() {
  // A reload shows the window where it stood, above the main window, leaving the focus and
  // the order of the other windows as the user left them.
  const bool reload = window_->Reloading();
  window_->setAttribute(Qt::WA_ShowWithoutActivating, reload);
  // Qt hands the attribute on to the native window when it shows it, but never takes it back:
  // a new effect after a reload would otherwise open without the focus.
  if (QWindow* handle = window_->windowHandle()) handle->setProperty("_q_showWithoutActivating", reload);
  window_->showNormal();
  if (!reload) window_->raise();
}

void TEffectPart::SongTransport(bool playing, int steps, double stepMs) {
  if (stepMs <= 0) return;
  const double rate = window_ ? window_->SampleRate : 44100;
  songTransport_ = {playing, 15000.0 / stepMs, static_cast<uint64_t>(std::llround(steps * stepMs / 1000.0 * rate))};
  if (window_) window_->SetSongTransport(songTransport_);
}

void TEffectPart::SpBtnCloseVstEffClick() {
  Guarded(context_.Dialogs(), [this] {
    context_.App().WillOpenVst = false;
    window_->DropSetAside();
    if (window_->isVisible()) window_->close();
  });
}

void TEffectPart::SpBtnEffHelpClick() { context_.Dialogs().ShowMessage(kEffectHelp); }

void TEffectPart::StartTimerCloseVst() {
  TimerCloseVstTag = 0;
  TimerCloseVst->start();
}

// The fourth tick after the effect window closed for Stop or Properties OK completes it.
void TEffectPart::TimerCloseVstTimer() {
  if (++TimerCloseVstTag < 4) return;
  TimerCloseVstTag = 0;
  TimerCloseVst->stop();
  TAppState& app = context_.App();
  Guarded(context_.Dialogs(), [&] {
    if (app.PropVstStop) {  // the Properties dialog's OK carries on with its own apply
      app.PropVstStop = false;
      app.ClosingVst = false;
      host_.PropertiesOK();
      return;
    }
    app.ClosingVst = false;
    host_.PressStop();
  });
}

}  // namespace qv
