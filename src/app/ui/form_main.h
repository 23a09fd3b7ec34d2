#pragma once
#include <QMainWindow>

namespace qv {

class TFormMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TFormMain(QWidget* parent = nullptr);
};

}  // namespace qv
