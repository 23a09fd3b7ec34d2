/*
 * Fits a window by taking the frame off the work area, cutting the client size to what is left,
 * then moving the corner. The corner comes last because its range depends on the final size.
 */
#include "app/ui/window_fit.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace qv {

QRect FitIntoWork(const QRect& work, QSize wanted, QSize frame, const QPoint* at) {
  const QSize room = work.size() - frame;
  const QSize size(std::max(1, std::min(wanted.width(), room.width())),
                   std::max(1, std::min(wanted.height(), room.height())));
  QPoint top = at ? *at
                  : QPoint(work.left() + (room.width() - size.width()) / 2,
                           work.top() + (room.height() - size.height()) / 2);
  // The inner max keeps clamp's upper bound from falling below its lower one, which happens when
  // the frame alone exceeds the work area.
  top.setX(
      std::clamp(top.x(), work.left(), std::max(work.left(), work.left() + room.width() - size.width())));
  top.setY(std::clamp(top.y(), work.top(), std::max(work.top(), work.top() + room.height() - size.height())));
  return QRect(top, size);
}

QSize FrameOf(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  if (!handle) return QSize();
  const QMargins m = handle->frameMargins();
  return QSize(m.left() + m.right(), m.top() + m.bottom());
}

}  // namespace qv
