#pragma once
// The guide shown before the timing starts; its Continue starts the audio file.
#include <QDialog>

namespace qv {

class TFormMain;

class TFormGuide : public QDialog {
  Q_OBJECT
 public:
  explicit TFormGuide(TFormMain* main);

 public slots:
  void SpBtnContinueClick();
  void SpBtnCancelClick();

 protected:
  void reject() override;  // Esc or the frame: Cancel

 private:
  TFormMain* main_;
  bool closing_ = false;
  void showEvent(QShowEvent* e) override;
};

}  // namespace qv
