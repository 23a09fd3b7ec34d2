#pragma once
// The six smaller windows. Each tells the main window it exists through its ready flag.
#include <QDialog>

#include "app/ui/form_prop.h"
#include "midi/ui/form_large_keys.h"

namespace qv {

class TFormMain;

class TFormAbout : public QDialog {
  Q_OBJECT
public:
  explicit TFormAbout(TFormMain* main);

protected:
  void showEvent(QShowEvent* e) override;
  void done(int result) override;

private:
  TFormMain* main_;
};

class TFormAddToA : public QDialog {
  Q_OBJECT
public:
  explicit TFormAddToA(TFormMain* main);
};

class TFormGuide : public QDialog {
  Q_OBJECT
public:
  explicit TFormGuide(TFormMain* main);
};

// The effect window. Until plug-ins are hosted it holds no effect, and closing or reopening
// it for a reload of the audio devices does nothing.
class TFormVstEff : public QWidget {
  Q_OBJECT
public:
  explicit TFormVstEff(TFormMain* main);
  virtual bool EffectActive() const { return false; }  // an effect is loaded (LedVst on)
  virtual bool Vst3Active() const { return false; }    // that effect is a VST 3 plug-in
  // Takes the effect out before the audio devices are reloaded; ReopenEffect loads it again.
  virtual void CloseEffect() {}
  virtual void ReopenEffect() {}
};

}  // namespace qv
