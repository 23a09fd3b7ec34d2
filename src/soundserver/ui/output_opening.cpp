#include "soundserver/ui/output_opening.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <tuple>
#include <utility>

#include "audio/io/first_that_opens.h"

namespace qv {

TOutputOpening::TOutputOpening(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  // The end is told as it comes; the timer is only the check behind it, while an open waits.
  timer_->setInterval(500);
  connect(timer_, &QTimer::timeout, this, [this] { Check(); });
}

void TOutputOpening::Open(const TDeviceSeams& seams, std::vector<std::string> devices, TThen then) {
  if (seams.OpenAudioOutputLater) {
    // The news comes on the sound's thread, which may tell it after this object has gone: it is
    // posted to the application, and looked at there only.
    poll_ = seams.OpenAudioOutputLater(devices, [self = QPointer<TOutputOpening>(this)] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [self] { if (self) self->Check(); }, Qt::QueuedConnection);
    });
    then_ = std::move(then);
    timer_->start();
    return;
  }
  Forget();
  TOutputOpened result;
  if (seams.OpenAudioOutput) std::tie(result.Opened, result.Error) = FirstThatOpens(devices, seams.OpenAudioOutput);
  if (then) then(result);
}

void TOutputOpening::Forget() {
  timer_->stop();
  poll_ = nullptr;
  then_ = nullptr;
}

void TOutputOpening::Check() {
  if (!poll_) return timer_->stop();
  const std::optional<TOutputOpened> result = poll_();
  if (!result) return;
  TThen then = std::move(then_);
  Forget();  // before then, which may open again
  if (then && !result->Superseded) then(*result);
}

}  // namespace qv
