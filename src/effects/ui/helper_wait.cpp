/*
 * For as long as the object lives, the effect's open and close commands are disabled and the wait
 * cursor shows, while a hook given to TFxProxy keeps events processed.
 */
#include "effects/ui/helper_wait.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QToolButton>

#include "app/ui/form_main.h"
#include "effects/io/fx_proxy.h"

namespace qv {

THelperWait::THelperWait(TFormMain* main) {
  for (const char* name : {"SpBtnOpenVstEff", "SpBtnCloseVstEff"})
    if (auto* b = main->Ctl<QToolButton>(name); b && b->isEnabled()) {
      b->setEnabled(false);
      // Only what was enabled is noted, so a button already disabled stays so afterwards.
      buttons_.emplace_back(b);
    }
  for (const char* name : {"MenuOpenVST", "MenuCloseVST"})
    if (auto* a = main->findChild<QAction*>(name); a && a->isEnabled()) {
      a->setEnabled(false);
      actions_.emplace_back(a);
    }
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // AllEvents lets user input through, so the commands are disabled before this.
  TFxProxy::SetWaitHook([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

THelperWait::~THelperWait() {
  TFxProxy::SetWaitHook(nullptr);
  QGuiApplication::restoreOverrideCursor();
  for (auto& b : buttons_)
    if (b) b->setEnabled(true);
  for (auto& a : actions_)
    if (a) a->setEnabled(true);
}

}  // namespace qv
