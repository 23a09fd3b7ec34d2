#pragma once
// The guide shown before the timing starts; its Continue starts the audio file. GUI thread only.
#include <QDialog>

namespace qv {

class IWindowContext;
class TLyricsPart;

class TFormGuide : public QDialog {
  Q_OBJECT
 public:
  TFormGuide(IWindowContext& context, TLyricsPart& lyrics);

 public slots:
  void SpBtnContinueClick();
  void SpBtnCancelClick();

 protected:
  void reject() override;  // Esc or the frame: Cancel

 private:
  TLyricsPart& lyrics_;
  bool closing_ = false;
  void showEvent(QShowEvent* e) override;
};

}  // namespace qv
