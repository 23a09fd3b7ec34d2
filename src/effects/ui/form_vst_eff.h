#pragma once
// The effect window: loads the chosen plug-in into a helper process of its own when it is
// shown, puts it into track 0's insert, embeds its editor in PanelVstEff and fits itself to
// it; closing takes the effect out again. Nothing here waits for a helper: while one loads,
// track 0 plays without the effect and the LED says it is loading; a helper that is closed
// or replaced ends on its own. A plug-in that crashes or hangs is removed with a message, and
// track 0 plays on directly. GUI thread only.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/effect_host.h"
#include "effects/io/fx_proxy.h"
#include "effects/io/lv2_controls.h"
#include "effects/ui/off_thread.h"

class QLabel;
class QTimer;

namespace qv {

class IWindowContext;
class TControlPanel;
class TFxLoadJob;
class TFxCloseJob;
class TFxParamSender;

// What the window asks of the commands that show it.
class IEffectWindowOwner {
 public:
  virtual ~IEffectWindowOwner() = default;
  virtual void OpenVstEff() = 0;          // shows the window again, for a reload
  virtual void StartTimerCloseVst() = 0;  // a close for Stop or Properties OK is done
  virtual QLabel* Led() = 0;              // LedVst: off, loading or on
};

class TFormVstEff : public QWidget {
  Q_OBJECT
 public:
  // A tool window of context.Window()'s.
  TFormVstEff(IWindowContext& context, IEffectWindowOwner& owner);
  ~TFormVstEff() override;

  virtual bool EffectActive() const;  // an effect is loaded (LedVst on)
  bool EffectLoading() const { return load_ != nullptr; }  // a load waits for its helper
  virtual bool Vst3Active() const;    // that effect is a VST 3 plug-in
  EFxKind ActiveKind() const { return Kind; }  // the loaded effect's kind
  // Takes the effect out before the audio devices are reloaded, keeping its settings;
  // ReopenEffect loads it again with them.
  virtual void CloseEffect();
  virtual void ReopenEffect();

  // The file of OpenVstEffDlg (or an LV2 effect's URI, told by its scheme): the next show
  // loads it; emptied by every failed load.
  std::string FileName;
  int iVst2Nr = 1;    // number of the next VST 2 load, for the caption
  int iVst3Nr = 1;    // the same for VST 3
  int iLv2Nr = 1;     // and for LV2
  EFxKind Kind = EFxKind::Vst2;  // kind of the latest load attempt
  // The stream's format the effect is prepared for; asked of StreamFormat at each load.
  double SampleRate = 44100;
  unsigned BlockFrames = 512;
  std::function<void(double& rate, unsigned& frames)> StreamFormat;
  // Whether the song plays: an effect that comes in then keeps the other paths' delay as it
  // is until the next Stop.
  std::function<bool()> SoundPlays;
  // The track-0 graph's acknowledged insert swap; until it is wired, nothing listens.
  std::function<void(EInsertMode, std::shared_ptr<IEffectHost>)> InsertSink;
  // Told the loaded effect's latency, so the other paths are delayed alike.
  std::function<void(unsigned frames)> LatencySink;
  // The song's tempo and play state, as the transport last told it; each effect loaded hears it.
  TFxTransport SongTransport;
  void SetSongTransport(const TFxTransport& transport) {
    SongTransport = transport;
    if (effect_) effect_->SetTransport(transport);
  }
  unsigned lateShown_ = 0;  // the effect's late blocks the LED's hint tells of
  unsigned EffectLatency() const;  // 0 without an effect
  // Keep the settings across the next close and load (Stop and Properties reloads).
  void KeepStateForReload();
  // The next show loads again the effect the window last showed (a Stop's or the Properties
  // dialog's reload), not one the user has just chosen.
  bool Reloading() const { return reloadKeepsNumber_ && shownNumberFile_ == FileName; }
  TFxProxy* Effect() const { return effect_.get(); }
  // The loaded LV2 effect's own editor: drawn in the window, or open in a window of its own
  // (until the user closes that).
  bool EditorInWindow() const { return effect_ && Kind == EFxKind::Lv2 && editorOpen_; }
  bool EditorOwnWindow() const { return effect_ && externalEditor_; }
  // The LV2 effect's parameters as the window keeps them: its panel's moves and its editor's.
  const std::vector<double>& ParamValues() const { return values_; }
  // Moves of the panel not yet handed to the helper (tests).
  bool MovesPending() const;

  void FormShow();   // the load
  void FormClose();  // takes the effect out
  void FormDestroy();
  // The user has given the effect up (its close command): a load set aside by a Stop's close
  // ends with its helper.
  void DropSetAside();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void SetInsert(EInsertMode mode, std::shared_ptr<IEffectHost> host);
  enum class ELed { Off, Loading, On };
  void SetLed(ELed state);
  void LoadFailed(const std::string& message);
  void LoadDone();  // the load's answer, once it is in
  void DropLoad();  // a load no longer wanted: its helper is killed
  void SetAsideDone();
  void Fit(int width, int height);
  void Watch();  // the helper's health and the editor's size requests
  // An effect without an editor shows its controls, once their descriptions are read.
  void ShowControls();
  void DropControls();
  void FollowEditor();  // the editor's moves and the effect's outputs, shown in the panel

  IWindowContext& context_;
  IEffectWindowOwner& owner_;
  QWidget* panel_ = nullptr;
  QTimer* watch_ = nullptr;
  QTimer* loadWatch_ = nullptr;
  std::shared_ptr<TFxProxy> effect_;
  bool editorOpen_ = false;  // its editor draws in the panel
  struct TControlPorts {
    std::vector<TLv2Control> Inputs, Outputs;
  };
  std::shared_ptr<TOffThread<TControlPorts>> controls_;  // of controlsFor_
  std::string controlsFor_;
  TControlPanel* controlPanel_ = nullptr;  // in the panel, while an LV2 effect without its editor there runs
  bool externalEditor_ = false;
  std::vector<double> values_;  // the LV2 effect's parameters, by index
  std::shared_ptr<TFxParamSender> sender_;
  std::shared_ptr<TFxLoadJob> load_;
  EFxKind loadKind_ = EFxKind::Vst2;
  std::string loadFile_;
  // A load that the close of a Stop (or of the Properties dialog, or of a lyric-timing run) came
  // upon: it goes on out of sight and the reload takes it up again, so a plug-in that hangs is
  // told once, however often Stop comes first, and is loaded again only when chosen again.
  std::shared_ptr<TFxLoadJob> setAside_;
  EFxKind setAsideKind_ = EFxKind::Vst2;
  std::string setAsideFile_;
  std::vector<std::shared_ptr<TFxCloseJob>> closes_;  // helpers still ending
  bool closing_ = false;
  // Where the window stood when it was last hidden: the reload of every Stop shows it there.
  void Place(const QPoint* at);
  QPoint place_;
  QPoint shownAt_;  // where the last show put it
  bool placed_ = false;
  bool keepState_ = false;
  bool reloadPending_ = false;
  // A reload (Stop, the Properties dialog) shows the effect under the number it had.
  bool reloadKeepsNumber_ = false;
  int shownNumber_ = 0;
  std::string shownNumberFile_;
  // The close that reads the settings the next load of keptFile_ takes over.
  std::string keptFile_;
  std::shared_ptr<TFxCloseJob> keptState_;
};

}  // namespace qv
