#pragma once
// A label for messages of any length: it claims no width of its own, wraps within the height its
// row gives it and elides what does not fit, with the whole text in its hint. No message can
// widen the window.
#include <QLabel>

namespace qv {

class TMessageLabel : public QLabel {
 public:
  explicit TMessageLabel(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // True when the last paint could not show the whole text.
  bool Elided() const { return elided_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool elided_ = false;
};

// A message label named as the controls are.
TMessageLabel* MessageLabel(QWidget* parent, const QString& name);

}  // namespace qv
