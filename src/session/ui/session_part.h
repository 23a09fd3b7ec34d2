#pragma once
// The program under a session manager (NSM): the manager's messages, handed over from the link's
// thread by queued calls, are carried out here on the GUI thread; the song's modified state and
// the window's visibility are told to the manager as they change.
#include <QObject>
#include <filesystem>
#include <memory>
#include <string>

#include "session/io/nsm_client.h"
#include "session/nsm_protocol.h"

class QWidget;

namespace qv {

// What the part asks of the main window.
class ISessionHost {
 public:
  virtual ~ISessionHost() = default;
  virtual QWidget& Window() = 0;
  virtual bool StartupDone() const = 0;  // the start-up stages have ended
  virtual bool Modified() const = 0;     // the open song has unsaved changes
  // The session's folder becomes the default one of every file the program writes.
  virtual void UseSessionFolder(const std::filesystem::path& folder) = 0;
  // Loads the file, or starts an empty song there when it does not exist; no question is asked.
  virtual TNsmOutcome OpenSessionProject(const std::filesystem::path& file) = 0;
  virtual TNsmOutcome SaveSessionProject() = 0;  // the open song, without a question
  virtual void DropUnsavedAtSignal() = 0;        // a termination signal ends without keeping changes
  // The manager chooses the project: the user cannot open another, close it or save it elsewhere.
  virtual void KeepToTheSessionProject() = 0;
};

class TSessionPart : public QObject {
  Q_OBJECT
 public:
  // Announces to the manager at url; the link is made at once. Ends before the window.
  TSessionPart(ISessionHost& host, const std::string& url, const std::string& executable);
  ~TSessionPart() override;  // the link's thread is joined first
  bool Linked() const { return client_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Receive(const TNsmMessage& message);  // GUI thread
  void Open(const TNsmMessage& message);
  void Save();
  void TryPendingOpen();
  void TellModified();
  void TellWindow();
  void Answer(const std::string& path, const TNsmOutcome& outcome);

  ISessionHost& host_;
  std::unique_ptr<TNsmClient> client_;
  bool managed_ = false;  // the manager answered the announce
  bool opened_ = false;
  std::unique_ptr<TNsmMessage> pendingOpen_;  // waits for the end of the start-up stages
  TSessionFiles files_;
  TToldState toldModified_, toldShown_;
};

}  // namespace qv
