#pragma once
// Ending the program: the two passes of BeforeClose and the exit question at the end of Stop.
#include <string>

#include "window/app_state.h"
#include "platform/dialogs.h"

namespace qv {

inline constexpr const char* kBusyCloseQuestion =
    "Quintavel is busy. Do you want to stop the program and close Quintavel now?";

class IShutdownHost {
public:
  virtual ~IShutdownHost() = default;
  virtual IDialogs& Dialogs() = 0;
  virtual bool CheckCells() = 0;          // CellUsed
  virtual void WritePropFile() = 0;
  virtual void PressStop() = 0;
  virtual void PressSave() = 0;
  virtual void StopAudioAndTimers() = 0;  // every audio component and timer, in order
  virtual void DeleteUndoSnapshots() = 0;
  virtual void SetNormalCursor() = 0;
  virtual void Pause(int ms) = 0;
  virtual void KillTask() = 0;            // ends the program
};

// One pass of the shutdown, chosen by the flags (busy, second pass, first pass).
void BeforeClose(TAppState& app, IShutdownHost& host);

// The last step of Stop: continues a pending exit, asking about unsaved changes.
void ContinueExit(TAppState& app, IShutdownHost& host);

}  // namespace qv
