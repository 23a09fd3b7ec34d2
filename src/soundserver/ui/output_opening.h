#pragma once
// The output stream's open, as the window asks for it: on the sound's own thread where the
// program has one, so that a sound server that does not answer never holds the window, and what
// follows the open runs on the window's thread once it has ended. A later open replaces what was
// to follow an earlier one that has not ended.
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "window/ui/device_seams.h"

class QTimer;

namespace qv {

class TOutputOpening : public QObject {
 public:
  using TThen = std::function<void(const TOutputOpened&)>;
  explicit TOutputOpening(QObject* parent);
  // The stream on the first of devices that opens, through OpenAudioOutputLater where set, else
  // at once through OpenAudioOutput (then runs before this returns).
  void Open(const TDeviceSeams& seams, std::vector<std::string> devices, TThen then);
  // An open has been asked for and has not ended.
  bool Busy() const { return static_cast<bool>(poll_); }
  // What was to follow the open is dropped; the stream may open all the same.
  void Forget();

 private:
  void Check();

  QTimer* timer_;
  TOutputOpenPoll poll_;
  TThen then_;
};

}  // namespace qv
