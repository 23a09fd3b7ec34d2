#include "app/ui/form_main.h"

namespace qv {

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName("FormMain");
  setWindowTitle("Quintavel");
}

}  // namespace qv
