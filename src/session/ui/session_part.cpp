/*
 * Carries out the session manager's requests on the main window and reports back. Messages are
 * queued to the GUI thread, where Receive dispatches them. An open is parked in pendingOpen_ until
 * start-up is over; TryPendingOpen then makes the folder, loads the project and answers, and a
 * save is refused until an open has succeeded. State reports start once the manager has accepted
 * the announce, and the modified state also needs an open project.
 */
#include "session/ui/session_part.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace qv {
namespace {

constexpr const char* kAnnounce = "/nsm/server/announce";
constexpr const char* kOpen = "/nsm/client/open";
constexpr const char* kSave = "/nsm/client/save";

}  // namespace

TSessionPart::TSessionPart(ISessionHost& host, const std::string& url, const std::string& executable)
    : host_(host) {
  // The queued call has this object as its context, so Qt discards calls still waiting when the
  // object is destroyed. The message is moved into the call because the link's thread does not
  // wait for it.
  client_ = TNsmClient::Start(url, executable, [this](TNsmMessage message) {
    QMetaObject::invokeMethod(this, [this, m = std::move(message)] { Receive(m); }, Qt::QueuedConnection);
  });
  // Without a link neither the event filter nor the host's session rules are set up, and Linked()
  // gives false.
  if (!client_) {
    std::fprintf(stderr, "quintavel: the session manager's address \"%s\" cannot be used\n", url.c_str());
    return;
  }
  host_.Window().installEventFilter(this);
  host_.DropUnsavedAtSignal();
  host_.KeepToTheSessionProject();
  // The modified state is set in many places; it is looked at each time the event loop has done
  // its work (and, in a loop that does not sleep, as it wakes), like the window's title.
  if (auto* loop = QAbstractEventDispatcher::instance()) {
    connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &TSessionPart::TellModified);
    connect(loop, &QAbstractEventDispatcher::awake, this, &TSessionPart::TellModified);
  }
}

// Reset by hand while the other members and the QObject base still exist, as the callback uses
// this object until the link's thread has been joined.
TSessionPart::~TSessionPart() { client_.reset(); }

void TSessionPart::Receive(const TNsmMessage& m) {
  const std::string first = m.Strings.empty() ? std::string() : m.Strings.front();
  if (m.Path == "/reply" && first == kAnnounce) {
    managed_ = true;
    TellWindow();
    TellModified();
  } else if (m.Path == "/error" && first == kAnnounce) {
    std::fprintf(stderr, "quintavel: the session manager refused the program: %s\n",
                 m.Strings.size() > 1 ? m.Strings[1].c_str() : "");
  } else if (m.Path == kOpen) {
    Open(m);
  } else if (m.Path == kSave) {
    Save();
  } else if (m.Path == "/nsm/client/show_optional_gui") {
    QWidget& window = host_.Window();
    window.show();
    window.raise();
    window.activateWindow();
  } else if (m.Path == "/nsm/client/hide_optional_gui") {
    host_.Window().hide();
  }
}

void TSessionPart::Open(const TNsmMessage& m) {
  if (m.Strings.empty()) {
    client_->Error(kOpen, ENsmError::General, "The open message carries no path.");
    return;
  }
  // A waiting open counts too, so a second one during start-up is refused and does not replace the
  // first. After a failed open both are clear again and another may come.
  if (opened_ || pendingOpen_) {
    client_->Error(kOpen, ENsmError::NotNow, "Quintavel opens one project per start.");
    return;
  }
  pendingOpen_ = std::make_unique<TNsmMessage>(m);
  TryPendingOpen();
}

// The start-up stages may still ask their questions; the open waits for their end.
void TSessionPart::TryPendingOpen() {
  if (!pendingOpen_) return;
  if (!host_.StartupDone()) {
    // Looks again every 100 ms; the timer call is dropped if this object goes first.
    QTimer::singleShot(100, this, &TSessionPart::TryPendingOpen);
    return;
  }
  // Copied out before the reset below frees the message that owns the string. Open has made sure
  // that there is one.
  const std::filesystem::path prefix = pendingOpen_->Strings.front();
  pendingOpen_.reset();
  files_ = SessionFilesFor(prefix);
  std::error_code ec;
  std::filesystem::create_directories(files_.Folder, ec);
  // A folder that already exists is no error here, so reopening a session passes.
  if (ec) {
    client_->Error(kOpen, ENsmError::CreateFailed, "Cannot create the folder \"" + files_.Folder.string() + "\".");
    return;
  }
  host_.UseSessionFolder(files_.Folder);
  const TNsmOutcome outcome = host_.OpenSessionProject(files_.Project);
  opened_ = outcome.Ok;
  if (outcome.Ok) {
    if (SavedWindowShown(files_.WindowState))
      host_.Window().show();
    else
      host_.Window().hide();
  }
  Answer(kOpen, outcome);
  TellModified();
}

void TSessionPart::Save() {
  if (!opened_) {
    client_->Error(kSave, ENsmError::NoSessionOpen, "No project is open.");
    return;
  }
  // The window state is written only after the song has been saved. If that second write fails,
  // the whole save is answered with an error.
  TNsmOutcome outcome = host_.SaveSessionProject();
  if (outcome.Ok && !SaveWindowShown(files_.WindowState, host_.Window().isVisible()))
    outcome = TNsmOutcome::Failed(ENsmError::General, "Cannot write \"" + files_.WindowState.string() + "\".");
  Answer(kSave, outcome);
  TellModified();
}

void TSessionPart::Answer(const std::string& path, const TNsmOutcome& outcome) {
  if (outcome.Ok)
    client_->Reply(path, outcome.Message);
  else
    client_->Error(path, outcome.Code, outcome.Message);
}

void TSessionPart::TellModified() {
  // Tested before Next, which notes the value as told: asking it earlier would use up the first
  // report without sending it.
  if (!managed_ || !opened_) return;
  if (const auto dirty = toldModified_.Next(host_.Modified()))
    client_->Send(*dirty ? "/nsm/client/is_dirty" : "/nsm/client/is_clean");
}

void TSessionPart::TellWindow() {
  if (!managed_) return;
  if (const auto shown = toldShown_.Next(host_.Window().isVisible()))
    client_->Send(*shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden");
}

bool TSessionPart::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &host_.Window()) {
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
      // Told once the change has been carried out.
      QTimer::singleShot(0, this, &TSessionPart::TellWindow);
    } else if (event->type() == QEvent::Close && event->spontaneous() && managed_) {
      // The window manager's close hides the window; the manager ends the program.
      event->ignore();
      host_.Window().hide();
      // True keeps the close event from reaching the window. A close made by the program itself is
      // not spontaneous and goes through as usual.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qv
