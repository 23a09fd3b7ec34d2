#pragma once
// What every part of the main window is given when it is made: the song and the run-time state,
// the dialogs, the edit bracket, the status line and whether the song plays. A part that needs
// more (another part, a device seam) is given it as a narrow interface of its own; no part sees
// the main window itself. GUI thread only.
#include <string>

class QWidget;

namespace qv {

struct TProject;
struct TAppState;
class IDialogs;
class IEditBracket;

class IWindowContext {
 public:
  virtual ~IWindowContext() = default;
  // The song; the sequencer reads it on its own thread, so edits go under SongLock().
  virtual TProject& Song() = 0;
  virtual TAppState& App() = 0;  // the run-time flags the handlers share (busy, transport, files)
  virtual IDialogs& Dialogs() = 0;
  virtual IEditBracket& Bracket() = 0;  // every edit of the song is one undo step
  // The main window: the parent of a part's controls, timers and dialogs.
  virtual QWidget& Window() = 0;
  virtual bool Playing() const = 0;  // the song plays or is paused
  virtual void ShowStatus(const std::string& text) = 0;  // the status line (PanelMess)
};

}  // namespace qv
