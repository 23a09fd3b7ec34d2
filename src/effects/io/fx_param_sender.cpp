#include "effects/io/fx_param_sender.h"

#include <chrono>
#include <thread>
#include <utility>

namespace qv {

TFxParamSender::TFxParamSender(std::shared_ptr<TFxProxy> fx) { q_->fx = std::move(fx); }

void TFxParamSender::Move(int index, double value) {
  std::lock_guard lock(q_->m);
  q_->latest[index] = value;
  if (q_->sending) return;  // the job under way takes it too
  q_->sending = true;
  // The job keeps the queue (and the proxy) until it has sent what it found.
  TFxProxy::RunOnThread([q = q_] { Send(q); });
}

bool TFxParamSender::Pending() const {
  std::lock_guard lock(q_->m);
  return q_->sending;
}

void TFxParamSender::Drain() const {
  while (Pending() && !q_->fx->Failed())
    std::this_thread::sleep_for(std::chrono::milliseconds(TFxProxy::kWaitStepMs));
}

void TFxParamSender::Send(const std::shared_ptr<TQueue>& q) {
  for (;;) {
    std::map<int, double> moves;
    {
      std::lock_guard lock(q->m);
      if (q->latest.empty()) {
        q->sending = false;
        return;
      }
      moves.swap(q->latest);
    }
    for (const auto& [index, value] : moves)
      if (!q->fx->Post(EFxOp::MoveParam, FxIndexValue(index, value))) {
        // The helper is given up: what is left is dropped with it.
        std::lock_guard lock(q->m);
        q->latest.clear();
        q->sending = false;
        return;
      }
  }
}

}  // namespace qv
