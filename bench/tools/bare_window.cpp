// The start-up benchmark's reference: a bare Qt Widgets window that prints the monotonic clock at
// its first paint and ends, as the program does with QUINTAVEL_QUIT_WHEN_SHOWN.
#include <QApplication>
#include <QWidget>

#include "platform/shown_probe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  qv::TShownProbe probe;
  window.installEventFilter(&probe);
  window.resize(1000, 600);
  window.show();
  return app.exec();
}
