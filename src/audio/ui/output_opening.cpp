#include "audio/ui/output_opening.h"

#include <QTimer>
#include <tuple>
#include <utility>

#include "audio/io/first_that_opens.h"

namespace qv {

TOutputOpening::TOutputOpening(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  // Often enough that a Play held for the new stream is not held longer for the news.
  timer_->setInterval(10);
  connect(timer_, &QTimer::timeout, this, [this] { Check(); });
}

void TOutputOpening::Open(const TDeviceSeams& seams, std::vector<std::string> devices, TThen then) {
  if (seams.OpenAudioOutputLater) {
    poll_ = seams.OpenAudioOutputLater(devices);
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
