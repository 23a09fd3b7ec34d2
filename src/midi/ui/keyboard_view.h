#pragma once
// One widget that paints a whole piano keyboard. Each key keeps its colour; a change repaints
// that key alone. Every key also has a small named object (prefix + note, Tag = note) so the
// keys can be found by name like the other controls.
#include <QWidget>
#include <array>

#include "midi/keyboard_layout.h"

namespace qv {

class TKeyboardView : public QWidget {
  Q_OBJECT

 public:
  // prefix: "Key" gives Key12..Key108, "Key_" gives Key_24..Key_96.
  TKeyboardView(const TKeyboardGeometry& geometry, const QString& prefix, TColor (*baseColor)(int),
                int captionPx, QWidget* parent = nullptr);

  const TKeyboardGeometry& Geometry() const { return geometry_; }
  QRect keyRect(int note) const;  // empty for a note the keyboard does not have
  int noteAt(const QPoint& pos) const { return geometry_.NoteAt(pos.x(), pos.y()); }
  bool HasKey(int note) const { return note >= geometry_.First && note <= geometry_.Last; }

  TColor KeyColor(int note) const { return HasKey(note) ? colors_[note] : 0; }
  void SetKeyColor(int note, TColor color);  // the same colour repaints nothing
  void RestoreKey(int note) { SetKeyColor(note, baseColor_(note)); }
  TColor BaseColor(int note) const { return baseColor_(note); }
  int PressedNote() const { return pressed_; }

  QSize sizeHint() const override;

 signals:
  // Every mouse button plays. The release goes to the key the press began on, so every
  // note-on gets its note-off however far the pointer has moved.
  void KeyPressed(int note);
  void KeyReleased(int note);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }

 private:
  const TKeyboardGeometry& geometry_;
  TColor (*baseColor_)(int);
  int captionPx_;
  std::array<TColor, 128> colors_{};
  int pressed_ = -1;
};

}  // namespace qv
