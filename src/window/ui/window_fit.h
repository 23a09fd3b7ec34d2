#pragma once
// Where a top-level window stands on its screen: within the work area, frame included.
#include <QObject>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

namespace qv {

// For a window of client size wanted whose frame adds frame: the frame's top-left (for move)
// and the client size (for resize), from at (centred when null), moved and shrunk until the
// whole frame stands inside work.
QRect FitIntoWork(const QRect& work, QSize wanted, QSize frame, const QPoint* at);

// The frame's size around a window's client area, as far as it is known: 0 before the window is
// created, and under a window manager before it frames the window.
QSize FrameOf(const QWidget* window);

// Moves a top-level window so that its frame's top-left stands at at, by the frame the window
// system reports now (QWidget::move goes by a copy of it that can still be empty after the
// window manager has framed the window, and then moves the window by nothing).
void MoveFrameTo(QWidget* window, QPoint at);
// Where the frame's top-left stands now, by the same frame.
QPoint FrameTopLeft(const QWidget* window);

// Places a window again once the window manager has framed it. A new window is framed after it
// is shown, and the window manager may tell so only in a property of the native window (no
// move, no activation): the window hands every native event on to NativeEvent. Until the
// window is first on the screen, a window manager may also still put it where it likes (as it
// takes it over): it is placed again then too.
class TFrameWatch : public QObject {
 public:
  TFrameWatch(QWidget* window, std::function<void()> place);
  // The frame to allow for now; place calls it before it computes the place.
  QSize Frame();
  void MoveTo(QPoint frameTopLeft);  // place's move, by MoveFrameTo
  void Check();  // places it again if it does not stand as placed
  void NativeEvent();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget* window_;
  std::function<void()> place_;
  QSize placed_;
  QPoint placedAt_;
  bool settling_ = false;  // shown, not yet exposed
  bool pending_ = false;
};

}  // namespace qv
