#include <QApplication>

#include "app/ui/form_main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qv::TFormMain window;
  window.show();
  return app.exec();
}
