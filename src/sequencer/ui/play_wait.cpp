#include "sequencer/ui/play_wait.h"

#include <QTimer>
#include <chrono>

#include "sequencer/ui/transport_part.h"

namespace qv {

// A server may hold a new stream back after its first callback (an idle PulseAudio sink, up to
// two seconds): what started meanwhile would be heard late, track 0 behind the song for the
// whole play (or, resumed, track 0 behind the song from there on). So Play waits, the window
// answering, until the stream plays; should it never,
// Play goes ahead after a few seconds and the device watch takes over.
bool TPlayWait::WaitsForOutput(QObject& owner, ITransportPartHost& host, std::function<void()> play) {
  if (timer_) return true;  // a Play already waits
  // A paused song waits too: after the sound's loss its stream is new, and a stream that rested
  // through a long pause starts again.
  if (over_ || host.ElapsedClock().isActive() || !host.OutputHeldBack()) return false;
  timer_ = new QTimer(&owner);
  timer_->setInterval(5);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  QObject::connect(timer_, &QTimer::timeout, &owner, [this, &host, play = std::move(play), deadline] {
    if (host.OutputHeldBack() && std::chrono::steady_clock::now() < deadline) return;
    End();
    over_ = true;
    play();
    over_ = false;
  });
  timer_->start();
  return true;
}

void TPlayWait::End() {
  if (!timer_) return;
  timer_->stop();
  timer_->deleteLater();
  timer_ = nullptr;
}

}  // namespace qv
