// The main window's effect commands: choose and open a plug-in, close it, explain it.
#include <QAction>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "app/ui/form_main.h"
#include "effects/effect_rules.h"
#include "audio/io/audio_engine.h"
#include "soundserver/io/audio_devices.h"
#include "effects/ui/form_vst_eff.h"

namespace qv {

void TFormMain::InitEffects() {
  TimerCloseVst = new QTimer(this);
  TimerCloseVst->setObjectName("TimerCloseVst");
  TimerCloseVst->setInterval(100);
  connect(TimerCloseVst, &QTimer::timeout, this, &TFormMain::TimerCloseVstTimer);
  if (auto* b = Ctl<QToolButton>("SpBtnOpenVstEff"))
    connect(b, &QToolButton::clicked, this, &TFormMain::SpBtnOpenVstEffClick);
  if (auto* b = Ctl<QToolButton>("SpBtnCloseVstEff"))
    connect(b, &QToolButton::clicked, this, &TFormMain::SpBtnCloseVstEffClick);
  if (auto* b = Ctl<QToolButton>("SpBtnEffHelp"))
    connect(b, &QToolButton::clicked, this, &TFormMain::SpBtnEffHelpClick);
  if (auto* a = findChild<QAction*>("MenuOpenVST"))
    connect(a, &QAction::triggered, this, &TFormMain::SpBtnOpenVstEffClick);
  if (auto* a = findChild<QAction*>("MenuCloseVST"))
    connect(a, &QAction::triggered, this, &TFormMain::SpBtnCloseVstEffClick);
}

void TFormMain::SpBtnOpenVstEffClick() {
  OpenPendingStream();
  if (App.AddProgress) return;
  const std::string chosen =
      Dialogs().OpenFileOrBundle("Open", kEffectFilter, Folders.EffectDialogFolder(), ".vst3");
  if (chosen.empty()) return;
  FormVstEff->FileName = EffectBundleOf(chosen);
  Folders.RememberEffectFolder(FormVstEff->FileName);
  if (Playing()) {  // loads once the song has stopped
    App.WillOpenVst = true;
    Transport().SpBtnStopClick();
    return;
  }
  if (FormVstEff->isVisible()) FormVstEff->close();
  OpenVstEff();
}

void TFormMain::OpenVstEff() {
  // A reload shows the window where it stood, above the main window, leaving the focus and
  // the order of the other windows as the user left them.
  const bool reload = FormVstEff->Reloading();
  FormVstEff->setAttribute(Qt::WA_ShowWithoutActivating, reload);
  // Qt hands the attribute on to the native window when it shows it, but never takes it back:
  // a new effect after a reload would otherwise open without the focus.
  if (QWindow* handle = FormVstEff->windowHandle()) handle->setProperty("_q_showWithoutActivating", reload);
  FormVstEff->showNormal();
  if (!reload) FormVstEff->raise();
}

void TFormMain::SpBtnCloseVstEffClick() {
  App.WillOpenVst = false;
  FormVstEff->DropSetAside();
  if (FormVstEff->isVisible()) FormVstEff->close();
}

void TFormMain::SpBtnEffHelpClick() { Dialogs().ShowMessage(kEffectHelp); }

void TFormMain::StartTimerCloseVst() {
  TimerCloseVstTag = 0;
  TimerCloseVst->start();
}

void TFormMain::ConnectAudioParts() {
  FormVstEff->InsertSink = [this](EInsertMode mode, std::shared_ptr<IEffectHost> host) {
    AudioGraph().SetInsert(mode, std::move(host));
  };
  FormVstEff->LatencySink = [this](unsigned frames) { AudioGraph().SetLatencyCompensation(frames); };
  FormVstEff->SampleRate = AudioGraph().SampleRate();
  FormVstEff->BlockFrames = AudioGraph().BufferFrames();
  // The format the insert prepares an effect for: prepared so already, it is put in at once.
  FormVstEff->StreamFormat = [this](double& rate, unsigned& frames) {
    rate = AudioGraph().Track0().SampleRate();
    frames = AudioGraph().Track0().MaxFrames();
  };
  FormVstEff->SoundPlays = [this] { return Playing(); };
  // A new output device keeps every player's file, so Play starts them again there. Without a
  // graph of the program's (tests with named fake devices) there is no device to switch.
  if (services_.AudioGraph) {
    Devices.OpenAudioOutput = [this](const std::string& device) { return AudioGraph().Restart(device); };
    // The window's own opens run on the engine's thread: a server that does not answer holds
    // that thread, not the window.
    Devices.OpenAudioOutputLater = [this](const std::vector<std::string>& devices,
                                          std::function<void()> ended) -> TOutputOpenPoll {
      TAudioEngine& graph = AudioGraph();
      graph.OnStartEnded(std::move(ended));
      const std::uint64_t request = graph.RequestStart(devices);
      return [&graph, request]() -> std::optional<TOutputOpened> {
        const std::optional<TAudioEngine::TStartResult> result = graph.StartResult(request);
        if (!result) return std::nullopt;
        return TOutputOpened{result->opened, result->error, result->superseded};
      };
    };
    Devices.OutputFlowing = [this] { return AudioGraph().Flowing(); };
    Devices.AudioOutputDevice = [this] { return ListedDeviceName(AudioGraph().DeviceIdNow(), true); };
  }
}

}  // namespace qv
