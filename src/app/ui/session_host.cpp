// The session part's host over the main window: the song opened and saved in the session's
// folder without a question.
#include "app/ui/session_host.h"

#include <cstdlib>
#include <utility>

#include <QAction>
#include <QToolButton>

#include "app/ui/form_desktop.h"
#include "app/ui/form_main.h"
#include "platform/silent_dialogs.h"
#include "project/project_commands.h"
#include "project/project_loader.h"
#include "project/project_messages.h"
#include "project/ui/project_part.h"
#include "session/ui/session_part.h"

namespace qv {

// Opening and saving both run through Silently, which swaps the window's dialogs for mute ones, so
// a command from the session manager never waits for a user.
class TSessionHost : public ISessionHost {
 public:
  explicit TSessionHost(TFormMain& form) : f_(form) {}

  QWidget& Window() override { return f_; }
  bool StartupDone() const override {
    // Stage 0 alone proves nothing, since the stages also begin at 0; the timer must have stopped
    // as well.
    return f_.App.FrmMainReady && f_.TimerMessStage == 0 && !f_.TimerMess->isActive() && !f_.App.DlgBox;
  }
  // Changes to a song without a project name do not count as modified.
  bool Modified() const override { return !f_.App.Files.sProjName.empty() && f_.App.ProjChange; }
  void UseSessionFolder(const std::filesystem::path& folder) override { f_.Folders.UseSessionFolder(folder.string()); }
  void DropUnsavedAtSignal() override { f_.Desktop().KeepUnsavedAtSignal = false; }
  void KeepToTheSessionProject() override {
    const TProjectControls& c = f_.Controls().Project;
    // Saving stays enabled; what goes is opening, closing and saving under another name. A control
    // that was not made is null and is skipped.
    for (QToolButton* b : {c.Open, c.Close})
      if (b) b->setEnabled(false);
    for (QAction* a : {c.MenuOpen, c.MenuSaveAs, c.MenuClose})
      if (a) a->setEnabled(false);
  }

  TNsmOutcome OpenSessionProject(const std::filesystem::path& file) override {
    if (OpenRefused(f_.App)) return TNsmOutcome::Failed(ENsmError::NotNow, kBusyMessage);
    std::error_code ec;
    const std::string path = file.string();
    f_.App.ProjChange = false;  // nothing of the song before the session is kept
    return Silently([&] {
      // An error while looking counts as no file; the creation below then succeeds or fails by its
      // own write.
      if (std::filesystem::exists(file, ec)) {
        // A trial read against an empty project: a bad file is refused here, before LoadProj
        // touches the song. Just the error is used.
        const TProjLoadResult check = ReadProjectFile(path, TProject(), ELoadMode::Open);
        if (!check.Ok()) return TNsmOutcome::Failed(ENsmError::BadProject, ProjectMessage(check.Error));
        f_.Project().LoadProj(path);
        // Success is read from the project's name, which has to be this path after the load.
        if (f_.App.Files.sProjName != path) return Failure(ENsmError::General, "Cannot open \"" + path + "\".");
        return TNsmOutcome::Done("Opened \"" + path + "\".");
      }
      if (!f_.App.Files.sProjName.empty()) f_.Project().SpBtnCloseProjClick();
      // A name still set means the close did not go through, so the new project must not take its
      // place.
      if (!f_.App.Files.sProjName.empty()) return Failure(ENsmError::NotNow, kBusyMessage);
      // WriteProjFile takes no path, so the name is set before the write. If that fails it is
      // cleared again, or the window would hold a project that has no file.
      f_.App.Files.sProjName = path;
      if (!f_.Project().WriteProjFile()) {
        f_.App.Files.sProjName.clear();
        return Failure(ENsmError::CreateFailed, "Cannot create \"" + path + "\".");
      }
      return TNsmOutcome::Done("Created \"" + path + "\".");
    });
  }

  TNsmOutcome SaveSessionProject() override {
    if (f_.App.Files.sProjName.empty()) return TNsmOutcome::Failed(ENsmError::NoSessionOpen, "No project is open.");
    if (SaveRefused(f_.App)) return TNsmOutcome::Failed(ENsmError::NotNow, kBusyMessage);
    return Silently([&] {
      if (!f_.Project().WriteProjFile()) return Failure(ENsmError::General, "Cannot save the project.");
      return TNsmOutcome::Done("Saved \"" + f_.App.Files.sProjName + "\".");
    });
  }

 private:
  // Runs a command with nobody to answer: its messages become the answer's text.
  template <class F>
  TNsmOutcome Silently(F command) {
    // This lives on the stack, so both pointers to it are put back before returning. The command
    // must build its whole answer, message text included, while it still exists.
    TSilentDialogs silent;
    IDialogs* const shown = std::exchange(f_.dialogs_, &silent);
    silent_ = &silent;
    TNsmOutcome outcome = command();
    silent_ = nullptr;
    f_.dialogs_ = shown;
    return outcome;
  }
  // A failure told by the message the command showed, else by text.
  TNsmOutcome Failure(ENsmError code, std::string text) const {
    // If a failed save showed a message of its own, that replaces the general "Cannot save the
    // project." Outside Silently the pointer is null and text stands.
    if (silent_ && !silent_->LastMessage.empty()) text = silent_->LastMessage;
    return TNsmOutcome::Failed(code, std::move(text));
  }

  TFormMain& f_;
  TSilentDialogs* silent_ = nullptr;
};

namespace {

// The part and its host, made and ended together.
class TSessionLink : public QObject {
 public:
  TSessionLink(TFormMain& form, const std::string& url, const std::string& executable)
      : host_(form), part_(host_, url, executable) {}
  bool Linked() const { return part_.Linked(); }

 private:
  // The order matters: part_ is built with a reference to host_, so host_ must be made first and,
  // as members end in reverse, destroyed last.
  TSessionHost host_;
  TSessionPart part_;
};

}  // namespace

std::unique_ptr<QObject> StartSessionManagement(TFormMain& window) {
  const char* url = std::getenv("NSM_URL");
  if (!url || !*url) return nullptr;
  const auto& args = window.Services().Args;
  auto link = std::make_unique<TSessionLink>(window, url, args.empty() ? std::string("quintavel") : args.front());
  // A link that did not come up is destroyed on this return, its part and host with it.
  if (!link->Linked()) return nullptr;
  return link;
}

}  // namespace qv
