#pragma once
// The arrangement strip ("Sequencer manager"): one widget that paints the 65 slots and the fixed
// end marker from the song. It only shows the strip; clicks leave as signals carrying the slot
// number 1..65 and the main window's handlers edit the song. Children named SText1..SText66
// (Tag = slot - 1) keep the slots findable by name.
#include <QWidget>

#include "song/song_types.h"

namespace qv {

class TArrangementStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSlotW = 15;
  static constexpr int kSlotH = 23;
  static constexpr int kGap = 1;
  static constexpr int kEndMarker = kSlots + 1;  // SText66

  // The song must outlive the view; it is read under SongLock.
  explicit TArrangementStrip(const TProject& song, QWidget* parent = nullptr);

  QRect slotRect(int slot) const;       // slot 1..66, empty outside
  int slotAt(const QPoint& pos) const;  // 1..65, 0 off the slots (the end marker takes no clicks)
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void SlotClicked(int slot);
  void SlotDoubleClicked(int slot);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  const TProject& song_;
};

}  // namespace qv
