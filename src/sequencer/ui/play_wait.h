#pragma once
// A Play held back: until the output stream plays, or until the sound server is back.
// Threads: GUI
#include <functional>

class QObject;
class QTimer;

namespace qv {

class ITransportPartHost;

class TPlayWait {
 public:
  // Play waits for the output stream; true when it waits (play runs again, with owner, once
  // the stream plays, or after a few seconds when it never does).
  bool WaitsForOutput(QObject& owner, ITransportPartHost& host, std::function<void()> play);
  void End();  // the wait for the stream ends without a Play
  bool Waiting() const { return timer_ != nullptr; }

  bool Held = false;           // a Play waits for the stream or the sound server
  bool HeldBeforeRun = false;  // and was pressed while no lyric run was active

 private:
  QTimer* timer_ = nullptr;
  bool over_ = false;  // the wait ran out: this Play goes ahead
};

}  // namespace qv
