// The program as a desktop citizen: the termination signals of a session end, the window
// title, the help entries and the recovery notice.
#include "app/ui/form_desktop.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QDesktopServices>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <ctime>

#include "app/recovery.h"
#include "project/project_messages.h"
#include "app/ui/form_help.h"
#include "app/ui/form_main.h"
#include "grid/cell_marks.h"
#include "platform/folders.h"
#include "platform/signal_pipe.h"
#include "platform/silent_dialogs.h"
#include "project/project_writer.h"
#include "song/song_lock.h"

namespace qv {
namespace {

constexpr const char* kSupportText =
    "Quintavel support: the quick-start guide opens with F1. To report a problem, describe the steps that "
    "show it "
    "and attach the project file.";
constexpr const char* kHelpFile = "QuintavelQuickStart.pdf";

}  // namespace

TFormDesktop::TFormDesktop(TFormMain& form) : QObject(&form), f_(form) {}

TFormDesktop::~TFormDesktop() = default;

void TFormDesktop::Init() {
  OpenDocument = [](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
  const TFormControls& c = f_.Controls();
  connect(c.MenuHelp, &QAction::triggered, this, &TFormDesktop::SpBtnHelpClick);
  connect(c.MenuSupport, &QAction::triggered, this, &TFormDesktop::MenuSupportClick);
  connect(c.SpBtnHelp, &QToolButton::clicked, this, &TFormDesktop::SpBtnHelpClick);
  f_.setWindowTitle("Quintavel");
  // The project's name and its changes are set in many places; the title follows them each time
  // the event loop has done its work (and, in a loop that does not sleep, as it wakes). At rest
  // the loop sleeps and nothing is asked.
  if (auto* loop = QAbstractEventDispatcher::instance()) {
    connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &TFormDesktop::ShowProjectTitle);
    connect(loop, &QAbstractEventDispatcher::awake, this, &TFormDesktop::ShowProjectTitle);
  }
  QTimer::singleShot(0, this, &TFormDesktop::ShowRecoveryNotice);
}

void TFormDesktop::ShowProjectTitle() {
  const std::string& project = f_.App.Files.sProjName;
  if (project != shownProject_) {
    shownProject_ = project;
    if (project.empty()) {
      f_.setWindowFilePath(QString());
      f_.setWindowTitle("Quintavel");
    } else {
      // A project opened without a dialog (the command line) counts as the last one too.
      f_.Folders.RememberProjectFolder(project);
      f_.setWindowTitle(QString());
      f_.setWindowFilePath(QString::fromStdString(project));
    }
  }
  // "Quintavel" alone carries no marker: only a project's file name does. Set only when it
  // changes: each set writes the title to the desktop again.
  const bool modified = !project.empty() && f_.App.ProjChange;
  if (modified != f_.isWindowModified()) f_.setWindowModified(modified);
}

void TFormDesktop::SpBtnHelpClick() {
  // As on the original desktop: the viewer's answer is not reported, nor a missing file.
  // In the program's own viewer; its button hands the guide on to the desktop's.
  if (!FormHelp) {
    FormHelp = new TFormHelp(&f_);
    FormHelp->OpenWithDesktop = [this](const std::string& path) { return OpenDocument && OpenDocument(path); };
  }
  FormHelp->ShowGuide((std::filesystem::path(f_.App.Files.sAppDir) / kHelpFile).string());
}

void TFormDesktop::MenuSupportClick() { f_.Dialogs().ShowMessage(kSupportText); }

void TFormDesktop::WatchTerminationSignals(int fd) {
  if (fd < 0) return;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
    while (const int sig = TakeTerminationSignal(fd)) SignalShutdown(sig);
  });
}

void TFormDesktop::SignalShutdown(int) {
  if (f_.Ended || signalShutdown_) return;
  signalShutdown_ = true;
  silentDialogs_ = std::make_unique<TSilentDialogs>();
  f_.dialogs_ = silentDialogs_.get();
  f_.App.Progress = false;  // the busy question would wait for an answer that never comes
  f_.App.CellUsed = CheckCells(f_.Song.Grid);
  if (!ProjChangeRule(f_.App.CellUsed, f_.App.Files) || !KeepUnsavedAtSignal) f_.App.ProjChange = false;
  if (f_.App.ProjChange && WriteRecoveredProject()) f_.App.ProjChange = false;
  f_.App.WillOpenProj = f_.App.WillCloseProj = false;
  f_.BeforeClose();
}

bool TFormDesktop::WriteRecoveredProject() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::error_code ec;
  std::filesystem::create_directories(PublicDir(), ec);
  const std::filesystem::path path = FreeRecoveredPath(PublicDir(), local);
  TSaveResult result;
  {
    const TLyricsToSave lyrics{f_.App.Transport.PlayAKar, f_.Project().MemoLines()};
    const TProjDeviceLines device = MakeProjDeviceLines(f_.PropLines, f_.LiveSettings());
    std::lock_guard lock(SongLock());
    result = SaveProjectFile(path, f_.Song, device, lyrics);
  }
  if (!result.Ok) {
    f_.Dialogs().ShowMessage(ProjectMessage(result.Error));
    return false;
  }
  RecoveredProject = path.string();
  WriteRecoveryNotice(f_.Services().PropertiesFile.parent_path() / "Quintavel4Recovered", path);
  return true;
}

void TFormDesktop::ShowRecoveryNotice() {
  const auto recovered = TakeRecoveryNotice(f_.Services().PropertiesFile.parent_path() / "Quintavel4Recovered");
  if (!recovered) return;
  f_.App.DlgBox = true;  // the start-up stages wait for the message
  f_.Dialogs().ShowMessage(RecoveredMessage(*recovered));
  f_.App.DlgBox = false;
}

}  // namespace qv
