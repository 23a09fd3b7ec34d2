#pragma once
// The start-up benchmark's probe: installed on a window, its first paint prints the monotonic
// clock and the thread's CPU time ("shown <ns> cpu <ns>") and ends the application. Header only,
// so the benchmark's bare Qt window shows in exactly the same way. With a project to open
// (QUINTAVEL_QUIT_WHEN_SHOWN=project) the moment is the one the window names its project.
#include <time.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qv {

// Threads: GUI
class TShownProbe : public QObject {
public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      const char* mode = std::getenv("QUINTAVEL_QUIT_WHEN_SHOWN");
      auto* window = qobject_cast<QWidget*>(watched);
      if (mode && std::strcmp(mode, "project") == 0 && window && window->windowFilePath().isEmpty()) {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, window, poll] {
          if (window->windowFilePath().isEmpty()) return;
          poll->stop();
          Report();
        });
        poll->start(2);
        return QObject::eventFilter(watched, event);
      }
      Report();
    }
    return QObject::eventFilter(watched, event);
  }

private:
  void Report() {
      timespec now{}, cpu{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);  // the window's thread's own work, less the waits
      std::printf("shown %lld cpu %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                  static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  }

  bool done_ = false;
};

}  // namespace qv
