#pragma once
// The start-up benchmark's probe: installed on a window, its first paint prints the monotonic
// clock and the thread's CPU time ("shown <ns> cpu <ns>") and ends the application. Header only, so the benchmark's bare Qt window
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
      timespec now{}, cpu{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);  // the window's thread's own work, less the waits
      std::printf("shown %lld cpu %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                  static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

private:
  bool done_ = false;
};

}  // namespace qv
