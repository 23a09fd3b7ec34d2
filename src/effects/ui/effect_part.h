#pragma once
// The effect's commands in the main window: the buttons and LED of PanelVSTEff, the Open and
// Close menu items, the effect window and the close timer that completes a Stop or the
// Properties dialog's OK once the effect is out. GUI thread only.
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "effects/effect_host.h"
#include "effects/ui/form_vst_eff.h"
#include "window/ui/window_part.h"

class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace qv {


// What the effect's commands ask of the rest of the window.
class IEffectPartHost {
 public:
  virtual ~IEffectPartHost() = default;
  // The output stream the start left for after the first paint opens now: an effect chosen
  // may play at once.
  virtual void OpenPendingStream() = 0;
  virtual void PressStop() = 0;     // the transport's Stop
  virtual void PropertiesOK() = 0;  // the Properties dialog's apply, once the effect is out
  virtual std::string EffectDialogFolder() = 0;
  virtual void RememberEffectFolder(const std::string& file) = 0;
  // Track 0's insert in the audio graph, and the delay of the other paths.
  virtual void SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost> host) = 0;
  virtual void SetLatencyCompensation(unsigned frames) = 0;
  virtual void GraphFormat(double& rate, unsigned& frames) = 0;   // the graph's rate and block
  virtual void StreamFormat(double& rate, unsigned& frames) = 0;  // track 0's stream as it is now
};

class TEffectPart : public TWindowPart<IEffectPartHost>, private IEffectWindowOwner {
  Q_OBJECT
 public:
  TEffectPart(IWindowContext& context, IEffectPartHost& host);
  ~TEffectPart() override;

  // SpBtnOpenVstEff, SpBtnCloseVstEff, SpBtnEffHelp and LedVst in a column, for PanelVSTEff.
  QWidget* BuildButtons(QWidget* parent);
  // MenuOpenVST and MenuCloseVST, each at the end of its menu.
  void AddMenuItems(QMenu* open, QMenu* close);
  // The effect window, a tool window of the main window's, with its insert through the graph.
  TFormVstEff* MakeWindow();
  void ConnectAudio();
  TFormVstEff& Window() { return *window_; }

  QTimer* TimerCloseVst = nullptr;  // 100 ms: completes Stop or Properties OK after the effect closed
  int TimerCloseVstTag = 0;
  void OpenVstEff() override;
  void StartTimerCloseVst() override;
  // The song plays or not, having played steps steps of stepMs: the effect hears its tempo and
  // position.
  void SongTransport(bool playing, int steps, double stepMs);

 public slots:
  void SpBtnOpenVstEffClick();
  void SpBtnCloseVstEffClick();
  void SpBtnEffHelpClick();
  void TimerCloseVstTimer();

 private:
  QLabel* Led() override { return led_; }

  QPointer<TFormVstEff> window_;  // a child of the main window, which outlives the part
  QToolButton* open_ = nullptr;
  QToolButton* close_ = nullptr;
  QToolButton* help_ = nullptr;
  QLabel* led_ = nullptr;
  TFxTransport songTransport_;  // the song's, as the transport last told it
};

}  // namespace qv
