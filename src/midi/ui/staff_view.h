#pragma once
// The small grand staff of the MIDI panel with its 31 note heads Not36..Not88.
#include <QWidget>
#include <array>

#include "midi/keyboard_layout.h"

namespace qv {

class TStaffView : public QWidget {
  Q_OBJECT

 public:
  explicit TStaffView(QWidget* parent = nullptr);
  // head: the natural note 36..88 that names the head (StaffHead); anything else is ignored.
  void SetHead(int head, bool visible);
  bool HeadVisible(int head) const;
  QRect headRect(int head) const;  // 10 x 10 at left 60, empty for no head

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  static int Index(int head);  // 0..30, -1 for no head
  std::array<bool, kStaffHeads> visible_{};
};

}  // namespace qv
