/*
 * Draws a small grand staff and the note heads that are switched on. SetHead changes a flag in
 * visible_ and asks for a repaint of that head's rectangle only; paintEvent later draws everything
 * from the flags. Index links the two by turning a note into its head number.
 */
#include "midi/ui/staff_view.h"

#include <QPainter>
#include <array>

namespace qv {

TStaffView::TStaffView(QWidget* parent) : QWidget(parent) {
  setObjectName("PanelNot");
  setFixedSize(122, 130);
  // Qt no longer clears the background, so paintEvent must keep filling the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int TStaffView::Index(int head) {
  // The head of each note 36..88, found once.
  static const std::array<int, 89> index = [] {
    std::array<int, 89> i;
    i.fill(-1);
    for (int k = 0; k < kStaffHeads; ++k) i[static_cast<std::size_t>(StaffHeadNote(k))] = k;
    return i;
  }();
  return head >= 0 && head <= 88 ? index[static_cast<std::size_t>(head)] : -1;
}

QRect TStaffView::headRect(int head) const {
  const int k = Index(head);
  // One pixel more than the 9 x 9 ellipse, whose outline adds a pixel at the right and bottom.
  return k < 0 ? QRect() : QRect(60, StaffHeadTop(k), 10, 10);
}

void TStaffView::SetHead(int head, bool visible) {
  const int k = Index(head);
  if (k < 0 || visible_[k] == visible) return;
  visible_[k] = visible;
  update(headRect(head));
}

bool TStaffView::HeadVisible(int head) const {
  const int k = Index(head);
  return k >= 0 && visible_[k];
}

void TStaffView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  auto lineY = [](int note) {
    // Half a head down from its top: a head at 20 has its line at 25.
    for (int k = 0; k < kStaffHeads; ++k)
      if (StaffHeadNote(k) == note) return StaffHeadTop(k) + 5;
    return 0;
  };
  p.setPen(Qt::black);
  for (int note : {43, 47, 50, 53, 57, 64, 67, 71, 74, 77})  // bass G2..A3, treble E4..F5
    p.drawLine(8, lineY(note), 114, lineY(note));
  p.setPen(Qt::blue);
  for (int note : {36, 40, 60, 81, 84, 88}) p.drawLine(54, lineY(note), 76, lineY(note));
  p.setPen(Qt::black);
  QFont clef = font();
  clef.setPixelSize(14);
  p.setFont(clef);
  p.drawText(QRect(10, lineY(77) - 2, 20, lineY(64) - lineY(77) + 4), Qt::AlignCenter, "G");
  p.drawText(QRect(10, lineY(57) - 2, 20, lineY(43) - lineY(57) + 4), Qt::AlignCenter, "F");
  p.setBrush(Qt::black);
  for (int k = 0; k < kStaffHeads; ++k)
    if (visible_[k]) p.drawEllipse(QRect(60, StaffHeadTop(k), 9, 9));
}

}  // namespace qv
