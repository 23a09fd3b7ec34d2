#pragma once
// The busy state of a long command on the GUI thread: the hour-glass cursor and a status text in
// PanelMess, painted at once (the event loop does not run until the command ends). Both go when
// the scope ends, however it ends.
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <string>

namespace qv {

class TBusyStatus {
 public:
  // An empty text leaves PanelMess as it is and shows only the cursor.
  TBusyStatus(QWidget& window, const std::string& text) : panel_(window.findChild<QLabel*>("PanelMess")) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (panel_ && !text.empty()) {
      panel_->setText(QString::fromStdString(text));
      // The panel's room follows its text; lay it out now, as the event loop will not.
      if (QWidget* parent = panel_->parentWidget(); parent && parent->layout()) parent->layout()->activate();
      panel_->repaint();
      shown_ = true;
    }
  }
  ~TBusyStatus() {
    if (panel_ && shown_) panel_->clear();
    QApplication::restoreOverrideCursor();
  }
  TBusyStatus(const TBusyStatus&) = delete;
  TBusyStatus& operator=(const TBusyStatus&) = delete;

 private:
  QLabel* panel_;
  bool shown_ = false;
};

}  // namespace qv
