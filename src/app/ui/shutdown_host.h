#pragma once
// The main window's side of the shutdown, shared by Exit, the close box and the end of Stop.
#include "app/shutdown.h"

namespace qv {

class TFormMain;

class TShutdownHost : public IShutdownHost {
 public:
  explicit TShutdownHost(TFormMain& f) : f_(f) {}
  IDialogs& Dialogs() override;
  bool CheckCells() override;
  void WritePropFile() override;
  void PressStop() override;
  void PressSave() override;
  void StopAudioAndTimers() override;
  void DeleteUndoSnapshots() override;
  void SetNormalCursor() override;
  void Pause(int) override {}
  void KillTask() override;

 private:
  TFormMain& f_;
};

}  // namespace qv
