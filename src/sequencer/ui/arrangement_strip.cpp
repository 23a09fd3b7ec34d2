/*
 * Draws the arrangement slots and the end marker in one row and turns left clicks into slot
 * numbers. slotRect holds the geometry for both directions: painting fills its rectangles and
 * slotAt tests a point against them, so what is seen and what is hit agree. The widget changes
 * nothing in the song, so whoever edits a slot must call update() afterwards for the change to
 * show.
 */
#include "sequencer/ui/arrangement_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <array>
#include <mutex>

#include "window/ui/widgets.h"
#include "song/song_lock.h"

namespace qv {
namespace {

// The lowest byte is red and the third is blue, so 0x0000FF becomes pure red.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

TArrangementStrip::TArrangementStrip(const TProject& song, QWidget* parent) : QWidget(parent), song_(song) {
  setObjectName("SeqManager");
  setCursor(Qt::PointingHandCursor);
  QFont f("Arial Narrow");
  f.setPixelSize(12);
  setFont(f);
  for (int k = 1; k <= kEndMarker; ++k) {
    auto* handle = new QObject(this);
    handle->setObjectName(QString("SText%1").arg(k));
    SetTag(handle, k - 1);
  }
  setFixedSize(sizeHint());
}

QRect TArrangementStrip::slotRect(int slot) const {
  if (slot < 1 || slot > kEndMarker) return {};
  return QRect((slot - 1) * (kSlotW + kGap), 0, kSlotW, kSlotH);
}

int TArrangementStrip::slotAt(const QPoint& pos) const {
  if (pos.y() < 0 || pos.y() >= kSlotH || pos.x() < 0) return 0;
  // Slots repeat every 16 pixels. At x = 31 this gives k = 2, but slot 2 covers 16 to 30, so the
  // rectangle test below rejects the gap and returns 0.
  const int k = pos.x() / (kSlotW + kGap) + 1;
  if (k > kSlots || !slotRect(k).contains(pos)) return 0;
  return k;
}

QSize TArrangementStrip::sizeHint() const { return {kEndMarker * (kSlotW + kGap), kSlotH}; }

void TArrangementStrip::paintEvent(QPaintEvent*) {
  // A copy keeps SongLock held for the assignment alone and not while text is drawn.
  std::array<TSlot, kSlots> shown;
  {
    std::lock_guard lock(SongLock());
    shown = song_.Arrangement.Slots;
  }
  QPainter p(this);
  auto paint = [&](int k, TColor color, const std::string& caption) {
    const QRect r = slotRect(k);
    p.fillRect(r, ToQColor(color));
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter, QString::fromStdString(caption));
  };
  for (int k = 1; k <= kSlots; ++k) paint(k, shown[k - 1].Color, shown[k - 1].Caption);
  paint(kEndMarker, clSlotFree, "<");
}

void TArrangementStrip::mousePressEvent(QMouseEvent* event) {
  // A click selects on the press; the second press of a double click arrives as a double click.
  if (event->button() != Qt::LeftButton) return;
  if (const int k = slotAt(event->position().toPoint())) emit SlotClicked(k);
}

void TArrangementStrip::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (const int k = slotAt(event->position().toPoint())) emit SlotDoubleClicked(k);
}

}  // namespace qv
