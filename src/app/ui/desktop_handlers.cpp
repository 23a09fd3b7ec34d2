// The program as a desktop citizen: the termination signals of a session end, the window
// title, where the file dialogs start, and the help entries.
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QDesktopServices>
#include <QPainter>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cstdio>
#include <ctime>

#include "app/recovery.h"
#include "app/ui/form_help.h"
#include "app/ui/form_main.h"
#include "edit/ui/track_rows_part.h"
#include "grid/cell_marks.h"
#include "platform/folders.h"
#include "platform/signal_pipe.h"
#include "project/project_writer.h"
#include "song/song_lock.h"

namespace qv {
namespace {

constexpr const char* kSupportText =
    "Quintavel support: the quick-start guide opens with F1. To report a problem, describe the steps that "
    "show it "
    "and attach the project file.";
constexpr const char* kHelpFile = "QuintavelQuickStart.pdf";

// The session is ending: nobody is there to answer. Messages go to the error stream, every
// question is answered No (the changes are already kept) and every file dialog is cancelled.
class TSilentDialogs : public IDialogs {
 public:
  void ShowMessage(const std::string& text) override {
    std::fprintf(stderr, "quintavel: %s\n", text.c_str());
  }
  TDlgAnswer Confirm(const std::string&, TDlgButtons buttons) override {
    return buttons == TDlgButtons::Ok ? TDlgAnswer::Ok : TDlgAnswer::No;
  }
  std::string OpenFile(const std::string&, const std::string&, const std::string&) override { return {}; }
  std::string SaveFile(const std::string&, const std::string&, const std::string&) override { return {}; }
};

}  // namespace

void TFormMain::InitDesktop() {
  OpenDocument = [](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
  if (auto* help = findChild<QAction*>("MenuHelp"))
    connect(help, &QAction::triggered, this, &TFormMain::SpBtnHelpClick);
  if (auto* support = findChild<QAction*>("MenuSupport"))
    connect(support, &QAction::triggered, this, &TFormMain::MenuSupportClick);
  if (auto* button = Ctl<QToolButton>("SpBtnHelp"))
    connect(button, &QToolButton::clicked, this, &TFormMain::SpBtnHelpClick);
  // The transport buttons carry the desktop's own media pictures beside their captions. Finding
  // them in the icon theme takes a while, so they come just after the window's first paint
  // (AfterFirstPaint); a clear picture of the same size holds their place, so nothing moves.
  QPixmap clear(16, 16);
  clear.fill(Qt::transparent);
  for (const char* name : {"SpBtnPlay", "SpBtnPause", "SpBtnStop", "SpBtnRec"})
    if (auto* b = Ctl<QToolButton>(name)) {
      b->setIcon(QIcon(clear));
      b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
  ShowStatePictures();
  setWindowTitle("Quintavel");
  // The project's name and its changes are set in many places; the title follows them each time
  // the event loop has done its work (and, in a loop that does not sleep, as it wakes). At rest
  // the loop sleeps and nothing is asked.
  if (auto* loop = QAbstractEventDispatcher::instance()) {
    connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &TFormMain::ShowProjectTitle);
    connect(loop, &QAbstractEventDispatcher::awake, this, &TFormMain::ShowProjectTitle);
  }
  QTimer::singleShot(0, this, &TFormMain::ShowRecoveryNotice);
}

void TFormMain::ShowTransportPictures() {
  struct TMedia {
    const char* button;
    const char* themed;
    QStyle::StandardPixmap fallback;
  };
  const TMedia media[] = {{"SpBtnPlay", "media-playback-start", QStyle::SP_MediaPlay},
                          {"SpBtnPause", "media-playback-pause", QStyle::SP_MediaPause},
                          {"SpBtnStop", "media-playback-stop", QStyle::SP_MediaStop}};
  for (const TMedia& m : media)
    if (auto* b = Ctl<QToolButton>(m.button))
      b->setIcon(QIcon::fromTheme(m.themed, style()->standardIcon(m.fallback)));
  if (auto* rec = Ctl<QToolButton>("SpBtnRec")) {
    // The style has no record picture: a red dot where the theme has none either.
    QPixmap dot(16, 16);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 30, 30));
    painter.drawEllipse(QRectF(3, 3, 10, 10));
    painter.end();
    rec->setIcon(QIcon::fromTheme("media-record", QIcon(dot)));
  }
}

void TFormMain::ShowStatePictures() {
  Tracks().ShowSoloMute();
  const bool audio = Ctl<QWidget>("PanelMainP")->isVisibleTo(this);
  for (const char* name : {"SpBtnAudioShow", "SpBtnAudioShow2"})
    SetGlyph(Ctl<QToolButton>(name), audio ? "AudioPanel.bmp" : "AudioPanelNot.bmp");
  SetGlyph(Ctl<QToolButton>("SpBtnAdv"),
           Ctl<QWidget>("PanelCastBtns1")->isVisibleTo(this) ? "AdvSet.bmp" : "AdvSetNot.bmp");
  SetGlyph(Ctl<QToolButton>("SpBtnVelocity"),
           Ctl<QToolButton>("SpBtnVelocity")->isChecked() ? "Vel.bmp" : "VelNot.bmp");
  SetGlyph(Ctl<QToolButton>("SpBtnChSelect"),
           Ctl<QToolButton>("SpBtnChSelect")->isChecked() ? "ChSelectNot.bmp" : "ChSelect.bmp");
}

void TFormMain::ShowProjectTitle() {
  const std::string& project = App.Files.sProjName;
  if (project != shownProject_) {
    shownProject_ = project;
    if (project.empty()) {
      setWindowFilePath(QString());
      setWindowTitle("Quintavel");
    } else {
      // A project opened without a dialog (the command line) counts as the last one too.
      Folders.RememberProjectFolder(project);
      setWindowTitle(QString());
      setWindowFilePath(QString::fromStdString(project));
    }
  }
  // "Quintavel" alone carries no marker: only a project's file name does. Set only when it
  // changes: each set writes the title to the desktop again.
  const bool modified = !project.empty() && App.ProjChange;
  if (modified != isWindowModified()) setWindowModified(modified);
}

void TFormMain::SpBtnHelpClick() {
  // As on the original desktop: the viewer's answer is not reported, nor a missing file.
  // In the program's own viewer; its button hands the guide on to the desktop's.
  if (!FormHelp) {
    FormHelp = new TFormHelp(this);
    FormHelp->OpenWithDesktop = [this](const std::string& path) { return OpenDocument && OpenDocument(path); };
  }
  FormHelp->ShowGuide((std::filesystem::path(App.Files.sAppDir) / kHelpFile).string());
}

void TFormMain::MenuSupportClick() { Dialogs().ShowMessage(kSupportText); }

void TFormMain::WatchTerminationSignals(int fd) {
  if (fd < 0) return;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, fd] {
    while (const int sig = TakeTerminationSignal(fd)) SignalShutdown(sig);
  });
}

void TFormMain::SignalShutdown(int) {
  if (Ended || signalShutdown_) return;
  signalShutdown_ = true;
  silentDialogs_ = std::make_unique<TSilentDialogs>();
  dialogs_ = silentDialogs_.get();
  App.Progress = false;  // the busy question would wait for an answer that never comes
  App.CellUsed = CheckCells(Song.Grid);
  if (!ProjChangeRule(App.CellUsed, App.Files)) App.ProjChange = false;
  if (App.ProjChange && WriteRecoveredProject()) App.ProjChange = false;
  App.WillOpenProj = App.WillCloseProj = false;
  BeforeClose();
}

bool TFormMain::WriteRecoveredProject() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::error_code ec;
  std::filesystem::create_directories(PublicDir(), ec);
  const std::filesystem::path path = FreeRecoveredPath(PublicDir(), local);
  TSaveResult result;
  {
    const TLyricsToSave lyrics{App.Transport.PlayAKar, Project().MemoLines()};
    const TProjDeviceLines device = MakeProjDeviceLines(PropLines, LiveSettings());
    std::lock_guard lock(SongLock());
    result = SaveProjectFile(path, Song, device, lyrics);
  }
  if (!result.Ok) {
    Dialogs().ShowMessage(result.Error);
    return false;
  }
  RecoveredProject = path.string();
  WriteRecoveryNotice(services_.PropertiesFile.parent_path() / "Quintavel4Recovered", path);
  return true;
}

void TFormMain::ShowRecoveryNotice() {
  const auto recovered = TakeRecoveryNotice(services_.PropertiesFile.parent_path() / "Quintavel4Recovered");
  if (!recovered) return;
  App.DlgBox = true;  // the start-up stages wait for the message
  Dialogs().ShowMessage(RecoveredMessage(*recovered));
  App.DlgBox = false;
}

}  // namespace qv
