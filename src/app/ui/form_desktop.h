#pragma once
// The program as a desktop citizen: the termination signals of a session end, the window title,
// the help entries and the notice of a project a signal kept. GUI thread only.
#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class IDialogs;
class TFormHelp;
class TFormMain;

class TFormDesktop : public QObject {
  Q_OBJECT
 public:
  explicit TFormDesktop(TFormMain& form);  // a child of the window
  ~TFormDesktop() override;
  // Once the window is built: the help entries, the title's watch and the recovery notice.
  void Init();

  // Asks the desktop to open a document (the quick-start guide); tests put their own here.
  std::function<bool(const std::string& path)> OpenDocument;
  TFormHelp* FormHelp = nullptr;  // the quick-start guide's window, made at the first F1
  std::string RecoveredProject;   // the project a signal wrote, empty when none
  // Runs SignalShutdown for each termination signal that arrives through the pipe fd.
  void WatchTerminationSignals(int fd);
  // Both passes of the shutdown without a question: unsaved changes go to a recovered project,
  // unless KeepUnsavedAtSignal is off (a session manager keeps the saved session, as its own).
  bool KeepUnsavedAtSignal = true;
  void SignalShutdown(int sig);
  void ShowProjectTitle();  // the open project's file and its modified marker

 public slots:
  void SpBtnHelpClick();
  void MenuSupportClick();

 private:
  void ShowRecoveryNotice();
  bool WriteRecoveredProject();

  TFormMain& f_;
  std::unique_ptr<IDialogs> silentDialogs_;
  bool signalShutdown_ = false;
  std::string shownProject_;
};

}  // namespace qv
