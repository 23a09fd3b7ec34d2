#pragma once
// The start-up benchmark's probe: installed on a window, its first paint prints the monotonic
// clock ("shown <ns>") and ends the application. Header only, so the benchmark's bare Qt window
// shows in exactly the same way.
#include <time.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>

namespace qv {

class TShownProbe : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      std::printf("shown %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

private:
  bool done_ = false;
};

}  // namespace qv
