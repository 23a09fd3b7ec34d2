#include "window/ui/window_fit.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace qv {

QRect FitIntoWork(const QRect& work, QSize wanted, QSize frame, const QPoint* at) {
  const QSize room = work.size() - frame;
  const QSize size(std::max(1, std::min(wanted.width(), room.width())),
                   std::max(1, std::min(wanted.height(), room.height())));
  QPoint top = at ? *at
                  : QPoint(work.left() + (room.width() - size.width()) / 2,
                           work.top() + (room.height() - size.height()) / 2);
  top.setX(
      std::clamp(top.x(), work.left(), std::max(work.left(), work.left() + room.width() - size.width())));
  top.setY(std::clamp(top.y(), work.top(), std::max(work.top(), work.top() + room.height() - size.height())));
  return QRect(top, size);
}

// The window system's frame once the window manager has told it; before that (and while a
// window shown again is not yet framed again) the widget's own copy of the last one known.
static QMargins FrameMargins(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  if (!handle || !handle->handle()) return QMargins();
  if (const QMargins m = handle->frameMargins(); !m.isNull()) return m;
  const QRect outer = window->frameGeometry(), inner = window->geometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                  outer.bottom() - inner.bottom());
}

QSize FrameOf(const QWidget* window) {
  const QMargins m = FrameMargins(window);
  return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void MoveFrameTo(QWidget* window, QPoint at) {
  const QWindow* handle = window->windowHandle();
  if (!handle || !handle->handle()) {
    window->move(at);  // placed as it is created
    return;
  }
  const QMargins m = FrameMargins(window);
  window->setGeometry(QRect(at + QPoint(m.left(), m.top()), window->size()));
}

QPoint FrameTopLeft(const QWidget* window) {
  const QMargins m = FrameMargins(window);
  return window->geometry().topLeft() - QPoint(m.left(), m.top());
}

TFrameWatch::TFrameWatch(QWidget* window, std::function<void()> place)
    : QObject(window), window_(window), place_(std::move(place)) {
  window->installEventFilter(this);
}

QSize TFrameWatch::Frame() {
  placed_ = FrameOf(window_);
  return placed_;
}

void TFrameWatch::MoveTo(QPoint frameTopLeft) {
  placedAt_ = frameTopLeft;
  MoveFrameTo(window_, frameTopLeft);
}

void TFrameWatch::Check() {
  if (!window_->isVisible()) return;
  if (FrameOf(window_) != placed_ || (settling_ && FrameTopLeft(window_) != placedAt_)) place_();
}

// Checked once the events that came with it are done: the frame is known by then.
void TFrameWatch::NativeEvent() {
  if (!window_->isVisible() || pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    Check();
  });
}

bool TFrameWatch::eventFilter(QObject* watched, QEvent* e) {
  if (watched == window_) {
    if (e->type() == QEvent::Show && !settling_) {
      settling_ = true;
      if (QWindow* handle = window_->windowHandle()) handle->installEventFilter(this);
    }
    if (e->type() == QEvent::Move || e->type() == QEvent::ActivationChange) Check();
  } else if (e->type() == QEvent::Expose && window_->windowHandle() == watched &&
             window_->windowHandle()->isExposed()) {
    settling_ = false;  // on the screen: the user may move it from here
  }
  return QObject::eventFilter(watched, e);
}

}  // namespace qv
