#pragma once
// The Properties dialog's side in the main window: its button and menu item, OK's hand-over and
// the staged apply, one group of settings a tick of TimerProp. GUI thread only.
#include <QObject>

#include "app/prop_apply.h"

class QTimer;

namespace qv {

class TFormMain;

class TPropStaging : public QObject {
  Q_OBJECT
 public:
  explicit TPropStaging(TFormMain& form);  // a child of the window; connects the dialog's openers

  QTimer* TimerProp = nullptr;  // the staged apply, 100 ms; its tick count is TimerPropTag
  int TimerPropTag = 0;
  bool Running() const;            // TimerProp runs
  TPropChoice LiveChoice() const;  // the twins and the committed programs, as OK compares them
  void PropertiesOK();
  void StartPropTimer();
  void ApplyPropStageNow(TPropStage stage);  // one group of the staged apply, from the dialog's controls

 public slots:
  void SpBtnPropClick();
  void TimerPropTimer();

 private:
  void SetMainChannel(int channel);  // SpinEditCh := channel, its handler run also when unchanged

  TFormMain& f_;
  bool busyCursor_ = false;
};

}  // namespace qv
