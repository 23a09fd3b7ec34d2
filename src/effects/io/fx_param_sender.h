#pragma once
// The window's control moves on their way to the helper: each move is kept as the latest value
// of its parameter and sent from an effect job, so the window never waits for the helper, and
// a parameter moved again before its move went out goes out once, with its last value.
#include <map>
#include <memory>
#include <mutex>

#include "effects/io/fx_proxy.h"

namespace qv {

// Threads: GUI (Move, Pending), effect jobs (Drain, the sending)
class TFxParamSender {
 public:
  explicit TFxParamSender(std::shared_ptr<TFxProxy> fx);
  void Move(int index, double value);
  // Moves not yet handed to the helper's socket (tests).
  bool Pending() const;
  // Effect jobs: until every move made so far is handed over, or the helper is given up.
  void Drain() const;

 private:
  struct TQueue {
    std::mutex m;
    std::map<int, double> latest;  // by parameter
    bool sending = false;
    std::shared_ptr<TFxProxy> fx;
  };
  static void Send(const std::shared_ptr<TQueue>& q);
  std::shared_ptr<TQueue> q_ = std::make_shared<TQueue>();
};

}  // namespace qv
