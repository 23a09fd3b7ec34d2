#pragma once
// Where a top-level window stands on its screen: within the work area, frame included.
#include <QRect>
#include <QSize>

class QWidget;

namespace qv {

// For a window of client size wanted whose frame adds frame: the frame's top-left (for move)
// and the client size (for resize), from at (centred when null), moved and shrunk until the
// whole frame stands inside work.
QRect FitIntoWork(const QRect& work, QSize wanted, QSize frame, const QPoint* at);

// The frame's size around a window's client area, as far as it is known: 0 before the window is
// created, and under a window manager before it frames the window.
QSize FrameOf(const QWidget* window);

}  // namespace qv
