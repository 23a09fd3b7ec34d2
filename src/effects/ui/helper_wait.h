#pragma once
// While the effect window waits for its plug-in helper (a load, the editor, the settings):
// the window keeps processing its events between the proxy's short wait steps, shows the busy
// cursor, and the effect commands are disabled so that no other load or close starts meanwhile.
#include <QPointer>
#include <vector>

class QAction;
class QWidget;

namespace qv {

class TFormMain;

class THelperWait {
 public:
  explicit THelperWait(TFormMain* main);
  ~THelperWait();
  THelperWait(const THelperWait&) = delete;
  THelperWait& operator=(const THelperWait&) = delete;

 private:
  std::vector<QPointer<QWidget>> buttons_;
  std::vector<QPointer<QAction>> actions_;
};

}  // namespace qv
